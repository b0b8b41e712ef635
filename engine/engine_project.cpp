/*
 * Builds a project from a single data folder: the assets, the ICU data file and app.so all lie
 * directly inside it.
 */
#include "engine/engine_project.h"

#include <QDir>

namespace kestro::engine {

EngineProject EngineProject::fromDataFolder(const QString& folder) {
    const QChar sep = QDir::separator();
    EngineProject project;
    project.assetFolder = folder + sep + QStringLiteral(KESTRO_ASSET_FOLDER_NAME);
    project.icuDataFile = folder + sep + QStringLiteral("icudtl.dat");
    project.appLibraryFile = folder + sep + QStringLiteral("app.so");
    return project;
}

}  // namespace kestro::engine
