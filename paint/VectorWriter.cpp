/*
 * Joins a size and resolution to the engine it owns, which receives the painting and Finish;
 * metrics come from the stored values first, then from QPaintDevice.
 */
#include "VectorWriter.h"
#include "VectorDevice.h"
#include "VectorEngine.h"

#include <optional>

namespace varnel {

TVectorWriter::TVectorWriter(QSize size, double dpi, std::unique_ptr<TVectorEngine> engine)
    : size_(size), dpi_(dpi), engine_(std::move(engine))
{
}

// Defined here because unique_ptr needs the complete TVectorEngine to delete it.
TVectorWriter::~TVectorWriter() = default;

QPaintEngine* TVectorWriter::paintEngine() const { return engine_.get(); }

void TVectorWriter::Finish() { engine_->Finish(); }

int TVectorWriter::metric(PaintDeviceMetric metric) const
{
    const std::optional<int> value = VectorDeviceMetric(size_, dpi_, devicePixelRatioFScale(), metric);
    return value ? *value : QPaintDevice::metric(metric);
}

}  // namespace varnel
