#include "Cleanup/Transforms/OnlineTransformGenerator.hpp"

namespace orlune {

OnlineTransformGenerator::OnlineTransformGenerator(std::shared_ptr<RewriteGenerating> base)
    : base_(std::move(base)) {}

Task<std::string> OnlineTransformGenerator::generate(std::string system, std::string user,
                                                     std::string rawFallback) {
    system.append("\n").append(jsonInstruction);
    return generateWith(base_, std::move(system), std::move(user), std::move(rawFallback));
}

} // namespace orlune
