#include "Core/Services/NoInterruptionResume.hpp"

namespace orlune {

Task<bool> NoInterruptionResume::waitForResume() {
    co_return false;
}

} // namespace orlune
