#include "ViewLink.h"

#include "Varnel.h"
#include "VarnelWidget.h"

#include <algorithm>

namespace varnel {

void ViewLink::Add(TVarnel& control)
{
    Forget();
    for (const Member& m : members_)
        if (m.control == &control)
            return;
    TVarnel* const first = members_.empty() ? nullptr : members_.front().control;
    members_.push_back({&control, control.Viewer().Follow([this, c = &control] { Follow(*c); })});
    if (first)
        Follow(*first);
}

void ViewLink::Add(VarnelWidget& widget) { Add(widget.control()); }

void ViewLink::Remove(TVarnel& control)
{
    std::erase_if(members_, [&](const Member& m) { return m.control == &control; });
}

int ViewLink::Count() const
{
    return int(std::count_if(members_.begin(), members_.end(), [](const Member& m) { return m.follow.Active(); }));
}

void ViewLink::Forget()
{
    if (!propagating_)
        std::erase_if(members_, [](const Member& m) { return !m.follow.Active(); });
}

void ViewLink::Follow(TVarnel& source)
{
    if (propagating_)
        return;
    propagating_ = true;
    const TViewer& from = source.Viewer();
    const Extended longitude = from.Longitude(), latitude = from.Latitude(), size = from.Size();
    // By index and with a liveness check before each use: a member's own followers may destroy
    // members, even this one's source.
    for (std::size_t k = 0; k < members_.size(); ++k) {
        if (!members_[k].follow.Active() || members_[k].control == &source)
            continue;
        TViewer& to = members_[k].control->Viewer();
        try {
            if (parameters_ & Longitude)
                to.SetLongitude(longitude);
            if ((parameters_ & Latitude) && members_[k].follow.Active())
                to.SetLatitude(latitude);
            if ((parameters_ & Size) && members_[k].follow.Active())
                to.SetSize(size);
        } catch (const std::exception&) {
            // Stored, axes stale: the member's next drawing raises the fault where it is seen.
        }
    }
    propagating_ = false;
    Forget();
}

}  // namespace varnel
