#pragma once
// TVectorWriter: what TSvgWriter and TPdfWriter are alike, a paint device whose picture leaves as
// it is painted, piece by piece through a sink of bytes, ended by Finish.
//
// A sink that throws stops the writing (the painter goes on, drawing nothing), and Finish raises
// what it threw: no exception crosses the painter. Finish ends the document; the device must not
// be painted on after it. One painter at a time; a later painter goes on the same picture.

#include "PaintExport.h"

#include <QPaintDevice>
#include <QSize>

#include <functional>
#include <memory>
#include <string_view>

namespace varnel {

class TVectorEngine;

class VARNEL_PAINT_EXPORT TVectorWriter : public QPaintDevice {
public:
    // Where the document's bytes go, piece by piece as it is drawn; it may raise to stop.
    using Sink = std::function<void(std::string_view)>;
    ~TVectorWriter() override;
    TVectorWriter(const TVectorWriter&) = delete;
    TVectorWriter& operator=(const TVectorWriter&) = delete;

    // The engine that turns a painter's calls into the document.
    QPaintEngine* paintEngine() const override;
    // Closes what is open, hands the last bytes to the sink and raises the sink's failure, if any.
    void Finish();

protected:
    // size: pixels, at least 0 by 0; dpi: how many of them make an inch.
    TVectorWriter(QSize size, double dpi, std::unique_ptr<TVectorEngine> engine);
    // The device's size in pixels, at the writer's dpi.
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize size_;
    double dpi_;
    std::unique_ptr<TVectorEngine> engine_;
};

}  // namespace varnel
