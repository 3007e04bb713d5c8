// libFuzzer target: a VarnelWidget under hostile program code. The bytes make four scenes, the
// slots on viewChanged and drawFailed, the viewer's OnChange (which follows the window too) and
// a script, each a list of steps:
// draw, redraw, replace the scene (by itself too), delete the widget, throw (a std::exception or
// not), run the event loop inside, resize, show or hide, change the pixel ratio, and call the widget's API with
// any values (the C++ setters, Qt properties, SetWindow, view states). Must hold, else abort:
//   - the widget's API raises std::invalid_argument for a refusal, which changes nothing bit for
//     bit, or lets a handler's own error through with the change put back; a Qt property write
//     raises nothing; what succeeds leaves exactly what was asked (unless handlers changed the
//     view meanwhile);
//   - a running scene keeps its captures whatever it does.
// The sanitizers watch the rest: nothing of a deleted widget may be touched.
#include "ByteReader.h"
#include "ExtendedSupport.h"
#include "PrimitiveFuzz.h"

#include "Varnel.h"
#include "VarnelWidget.h"
#include "ViewState.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QtGlobal>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "widget fuzz: %s\n", what.c_str());
    std::abort();
}

class Reader : public ByteReader {
public:
    using ByteReader::ByteReader;
    // Mostly values where faults live; otherwise any finite extended, by mantissa and exponent.
    Extended Real()
    {
        using L = std::numeric_limits<Extended>;
        static const std::array<Extended, 24> special = {
            0.0_x, -0.0_x, 1, -1, 30, 90, 180, 1e20_x, 1e-20_x, 1e-4935_x, 1.5e-4930_x, 1e4000_x, -1e4000_x,
            L::max(), L::lowest(), L::denorm_min(), L::min(), L::quiet_NaN(), L::infinity(), -L::infinity(),
            1e300_x, 2.4_x, 2 / L::max(), 9223372036854775808.0_x};
        const std::uint8_t kind = Byte();
        if (kind < 200)
            return special[kind % special.size()];
        std::uint64_t mantissa = 0;
        for (int i = 0; i < 8; ++i)
            mantissa |= std::uint64_t(Byte()) << (8 * i);
        const int high = Byte();
        const int exponent = (high << 8 | Byte()) % 32891 - 16445 - 63;
        return Math::Ldexp(Extended(std::int64_t(mantissa)), exponent);
    }
};

enum Op : std::uint8_t {
    Draw, Redraw, Replace, Delete, ThrowStd, ThrowOther, Longitude, LongitudeProperty, LatitudeProperty,
    Window, State, Resize, Events, Ratio, DirectSize, OpCount
};

struct Step {
    Op op;
    std::uint8_t arg;
    std::array<Extended, 4> x{};
};
using Program = std::vector<Step>;

Program ReadProgram(Reader& in, std::size_t limit)
{
    Program p;
    while (p.size() < limit && !in.AtEnd()) {
        Step s{Op(in.Byte() % OpCount), in.Byte()};
        const int reals = s.op == Draw || s.op == Window ? 4
            : s.op == Longitude || s.op == LongitudeProperty || s.op == LatitudeProperty || s.op == State
                    || s.op == DirectSize
                ? 1
                : 0;
        for (int k = 0; k < reals; ++k)
            s.x[std::size_t(k)] = in.Real();
        p.push_back(s);
    }
    return p;
}

enum class Where { Script, Scene, Handler, Slot };

// A deliberate error of the program's code.
struct ProgramError : std::runtime_error {
    ProgramError() : std::runtime_error("the program's code failed") {}
};

struct Session {
    std::array<Program, 4> scenes;
    Program onViewChanged, onDrawFailed, onChange, script;
    QPointer<VarnelWidget> widget;
    TFollowers::TSubscription windowFollow;  // runs onChange too
    int nesting = 0;    // program code running inside program code
    int mutations = 0;  // changes of the view or the size made by program code
};
Session* session = nullptr;

bool Identical(Extended a, Extended b) { return a == b && Math::SignBit(a) == Math::SignBit(b); }
std::string Tag(int scene) { return std::string(48, char('a' + scene)); }
void RunProgram(const Program& p, TVarnel* v, Where where);

// A call of the widget's API; post checks what a success left.
template <class Call, class Post>
void Api(Call call, Post post)
{
    const QPointer<VarnelWidget> w = session->widget;
    if (!w)
        return;
    const ViewState before = ViewState::Of(w->control());
    const int mutations = session->mutations;
    bool handlerFailed = false;
    try {
        call(*w);
    } catch (const std::invalid_argument& e) {
        if (!w)
            Fail(std::string("a refusal deleted the widget: ") + e.what());
        if (!(ViewState::Of(w->control()) == before))
            Fail(std::string("a refusal changed the view: ") + e.what());
        return;
    } catch (const ProgramError&) {
        handlerFailed = true;
    } catch (int) {
        handlerFailed = true;
    } catch (const std::exception& e) {
        // Only where handlers changed the control under the call.
        if (session->mutations == mutations)
            Fail(std::string("the widget's API raised ") + e.what());
        handlerFailed = true;
    }
    if (!w || session->mutations != mutations)
        return;
    if (handlerFailed) {
        if (!(ViewState::Of(w->control()) == before))
            Fail("a handler's error left the view changed");
        return;
    }
    post(w->control(), before);
}

VarnelWidget::Scene MakeScene(int k)
{
    return [k, tag = Tag(k)](TVarnel& v) {
        if (session->nesting > 3)
            return;
        ++session->nesting;
        struct Leave {
            ~Leave() { --session->nesting; }
        } leave;
        for (const Step& step : session->scenes[std::size_t(k)]) {
            if (!session->widget && (step.op == Draw || step.op == DirectSize))
                continue;  // the widget and its control are gone: the scene's own business
            RunProgram({step}, &v, Where::Scene);
            if (tag != Tag(k))
                Fail("a running scene lost its captures");
        }
    };
}

void RunUserCode(const Program& p, Where where)
{
    if (session->nesting > 3)
        return;
    ++session->nesting;
    try {
        RunProgram(p, nullptr, where);
    } catch (...) {
        --session->nesting;
        throw;
    }
    --session->nesting;
}

void NewWidget()
{
    auto* w = new VarnelWidget;
    session->widget = w;
    w->resize(120, 90);
    QObject::connect(w, &VarnelWidget::viewChanged, [] {
        try {
            RunUserCode(session->onViewChanged, Where::Slot);
        } catch (...) {
        }
    });
    QObject::connect(w, &VarnelWidget::drawFailed, [] {
        try {
            RunUserCode(session->onDrawFailed, Where::Slot);
        } catch (...) {
        }
    });
    w->control().Viewer().SetOnChange([](TObject*) { RunUserCode(session->onChange, Where::Handler); });
    session->windowFollow = w->control().FollowWindow([] { RunUserCode(session->onChange, Where::Handler); });
    w->setScene(MakeScene(0));
}

// Whether a step may change the view or the size.
bool Mutates(Op op)
{
    return op == Longitude || op == LongitudeProperty || op == LatitudeProperty || op == Window || op == State
        || op == Resize || op == Ratio || op == DirectSize;
}

void RunStep(const Step& s, TVarnel* v)
{
    VarnelWidget* const w = session->widget;
    // Counted first: a setter stores its value before it raises.
    if (Mutates(s.op))
        ++session->mutations;
    switch (s.op) {
    case Draw:
        if (w) {
            TVarnel& c = v ? *v : w->control();
            c.Clear();
            c.MoveTo3D(Point3D(s.x[0], s.x[1], s.x[2]));
            c.LineTo3D(Point3D(s.x[1], s.x[2], s.x[3]));
        }
        return;
    case Redraw:
        if (w)
            w->redraw();
        return;
    case Replace:
        if (w)
            w->setScene(s.arg % 5 == 4 ? VarnelWidget::Scene() : MakeScene(s.arg % 5));
        return;
    case Delete:
        delete w;
        return;
    case ThrowStd:
        throw ProgramError();
    case ThrowOther:
        throw int(s.arg);
    case Longitude:
        Api([&](VarnelWidget& view) { view.setLongitude(double(s.x[0])); },
            [&](const TVarnel& c, const ViewState&) {
                if (!Identical(c.Viewer().Longitude(), Extended(double(s.x[0]))))
                    Fail("setLongitude stored another value");
            });
        return;
    case LongitudeProperty:
    case LatitudeProperty: {
        const char* name = s.op == LongitudeProperty ? "longitude" : "latitude";
        Api(
            [&](VarnelWidget& view) {
                try {
                    if (!view.setProperty(name, double(s.x[0])))
                        Fail("a property write was not taken");
                } catch (...) {
                    Fail("a property write raised");
                }
            },
            [&](const TVarnel& c, const ViewState& before) {
                const Extended now = s.op == LongitudeProperty ? c.Viewer().Longitude() : c.Viewer().Latitude();
                const Extended old = s.op == LongitudeProperty ? before.longitude : before.latitude;
                if (!Identical(now, Extended(double(s.x[0]))) && !Identical(now, old))
                    Fail("a property write stored another value");
            });
        return;
    }
    case Window:
        Api([&](VarnelWidget& view) { view.setWindow(s.x[0], s.x[1], s.x[2], s.x[3]); },
            [&](const TVarnel& c, const ViewState&) {
                if (!Identical(c.MinX(), s.x[0]) || !Identical(c.MaxX(), s.x[1]) || !Identical(c.MinY(), s.x[2])
                    || !Identical(c.MaxY(), s.x[3]))
                    Fail("SetWindow stored another window");
            });
        return;
    case State: {
        if (!w)
            return;
        ViewState state = ViewState::Of(w->control());
        Extended* const fields[] = {&state.longitude, &state.latitude, &state.size, &state.distance, &state.zoom,
                                    &state.minX, &state.maxX, &state.minY, &state.maxY};
        *fields[s.arg % 9] = s.x[0];
        Api([&](VarnelWidget& view) { state.ApplyTo(view.control()); },
            [&](const TVarnel& c, const ViewState&) {
                if (!(ViewState::Of(c) == state))
                    Fail("ApplyTo left another state");
            });
        return;
    }
    case Resize:
        if (!w)
            return;
        w->resize(s.arg % 200, s.arg * 7 % 150);
        w->setVisible(s.arg & 1);
        return;
    case Events:
        if (session->nesting <= 2)
            QCoreApplication::processEvents();
        return;
    case Ratio:
        if (!w)
            return;
        w->control().SetHighResolution(s.arg & 1);
        w->control().SetPixelRatio((s.arg >> 1) % 3);
        return;
    case DirectSize:
        if (!w)
            return;
        (v ? *v : w->control()).Viewer().SetSize(s.x[0]);
        return;
    case OpCount:
        return;
    }
}

void RunProgram(const Program& p, TVarnel* v, Where where)
{
    for (const Step& step : p) {
        switch (where) {
        case Where::Scene:  // whatever it raises is the scene's error, for drawFailed
            RunStep(step, v);
            break;
        case Where::Handler:  // its deliberate errors go out to the setter's caller
            try {
                RunStep(step, v);
            } catch (const EMathError&) {
            }
            break;
        case Where::Slot:
        case Where::Script:
            try {
                RunStep(step, v);
            } catch (const ProgramError&) {
            } catch (int) {
            } catch (const Exception&) {  // a direct drawing or setter of the control
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzApplication();
    // The widget reports a scene that failed after deleting it on qWarning: expected here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
            std::abort();
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    Session s;
    for (Program& scene : s.scenes)
        scene = ReadProgram(in, in.Byte() % 6);
    s.onViewChanged = ReadProgram(in, in.Byte() % 4);
    s.onDrawFailed = ReadProgram(in, in.Byte() % 4);
    s.onChange = ReadProgram(in, in.Byte() % 4);
    s.script = ReadProgram(in, 40);
    session = &s;
    for (const Step& step : s.script) {
        if (!s.widget)
            NewWidget();
        QCoreApplication::processEvents();
        RunProgram({step}, nullptr, Where::Script);
        QCoreApplication::processEvents();
    }
    delete s.widget.data();
    QCoreApplication::processEvents();
    session = nullptr;
    return 0;
}
