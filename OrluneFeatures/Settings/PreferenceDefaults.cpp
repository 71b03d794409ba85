/*
 * Supplies the defaults returned by reference; the model identifier is built once, on first use,
 * and stays valid afterwards.
 */
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"

#include "Cleanup/RewriteModels/RewriteModel.hpp"

namespace orlune {

const RecordingShortcut& PreferenceDefaults::shortcut() {
    return RecordingShortcut::defaultShortcut();
}

const std::string& PreferenceDefaults::rewriteModel() {
    static const std::string repoID(RewriteModel::primaryRepoID);
    return repoID;
}

} // namespace orlune
