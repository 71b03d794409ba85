#pragma once

namespace orlune {

// Whether a local model folder holds a complete model: everything a load needs, nothing of the
// model at all, or some of it.
enum class ModelCacheHealth { healthy, absent, partial };

} // namespace orlune
