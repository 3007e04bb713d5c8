/*
 * Turns a scene, which takes the control as its argument, into the function without arguments that
 * RenderPicture and SavePicture call, and builds VarnelWidget's export methods on that. A QString
 * path is encoded first and then takes the same way as a path given in bytes.
 */
#include "Export.h"

#include "Varnel.h"

#include <QFile>

namespace varnel {

QImage RenderScene(TVarnel& control, const VarnelWidget::Scene& scene, const ExportOptions& options)
{
    return RenderPicture(control, [&] { scene(control); }, options);
}

void ExportScene(TVarnel& control, const VarnelWidget::Scene& scene, const QString& path, const ExportOptions& options)
{
    ExportSceneToEncodedPath(control, scene, QFile::encodeName(path), options);
}

void ExportSceneToEncodedPath(TVarnel& control, const VarnelWidget::Scene& scene, const QByteArray& encodedPath,
                              const ExportOptions& options)
{
    SavePicture(control, [&] { scene(control); }, encodedPath.toStdString(), options);
}

QImage VarnelWidget::renderPicture(const ExportOptions& options)
{
    // scene_ is empty until setScene is given a function, and again after it is given an empty
    // one. The test comes before any drawing starts.
    if (!scene_)
        throw EInvalidOperation("The view has no scene to draw");
    return RenderScene(*control_, scene_, options);
}

void VarnelWidget::exportPicture(const QString& path, const ExportOptions& options)
{
    if (!scene_)
        throw EInvalidOperation("The view has no scene to draw");
    ExportScene(*control_, scene_, path, options);
}

void VarnelWidget::exportPictureToEncodedPath(const QByteArray& encodedPath, const ExportOptions& options)
{
    if (!scene_)
        throw EInvalidOperation("The view has no scene to draw");
    ExportSceneToEncodedPath(*control_, scene_, encodedPath, options);
}

}  // namespace varnel
