#include "OrluneSpeech/SherpaOnnx/SherpaOnnxFileRefusal.hpp"

namespace orlune {

OnnxModelSummary SherpaOnnxFileRefusal::summaryOf(const std::filesystem::path& folder,
                                                  const std::string& name) {
    try {
        return OnnxModelSummary::read(folder / name);
    } catch (const OnnxModelSummary::Malformed& error) {
        throw SherpaOnnxFileRefusal{name, error.what()};
    } catch (const std::filesystem::filesystem_error& error) {
        throw SherpaOnnxFileRefusal{name, error.what()};
    }
}

} // namespace orlune
