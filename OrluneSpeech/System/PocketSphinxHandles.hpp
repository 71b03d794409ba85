#pragma once

#include "Core/Base/CHandle.hpp"

#include <pocketsphinx.h>

#include <memory>

namespace orlune::pocketsphinx {

// Owning handles for the PocketSphinx objects; each frees with the library's own call.
using ConfigHandle = CHandle<cmd_ln_t, cmd_ln_free_r>;
using DecoderHandle = CHandle<ps_decoder_t, ps_free>;

} // namespace orlune::pocketsphinx
