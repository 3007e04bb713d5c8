#include "Export.h"

#include "Varnel.h"

namespace varnel {

QImage RenderScene(TVarnel& control, const VarnelWidget::Scene& scene, const ExportOptions& options)
{
    return RenderPicture(control, [&] { scene(control); }, options);
}

void ExportScene(TVarnel& control, const VarnelWidget::Scene& scene, const QString& path, const ExportOptions& options)
{
    SavePicture(control, [&] { scene(control); }, path.toStdString(), options);
}

QImage VarnelWidget::RenderPicture(const ExportOptions& options)
{
    if (!scene_)
        throw EInvalidOperation("The view has no scene to draw");
    return RenderScene(*control_, scene_, options);
}

void VarnelWidget::ExportPicture(const QString& path, const ExportOptions& options)
{
    if (!scene_)
        throw EInvalidOperation("The view has no scene to draw");
    ExportScene(*control_, scene_, path, options);
}

}  // namespace varnel
