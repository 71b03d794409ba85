#pragma once

#include <pocketsphinx.h>

#include <memory>

namespace orlune::pocketsphinx {

// Owning handles for the PocketSphinx objects; each frees with the library's own call.
struct ConfigFree {
    void operator()(cmd_ln_t* p) const { cmd_ln_free_r(p); }
};
struct DecoderFree {
    void operator()(ps_decoder_t* p) const { ps_free(p); }
};

using ConfigHandle = std::unique_ptr<cmd_ln_t, ConfigFree>;
using DecoderHandle = std::unique_ptr<ps_decoder_t, DecoderFree>;

} // namespace orlune::pocketsphinx
