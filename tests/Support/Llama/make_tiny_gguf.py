#!/usr/bin/python3
"""Writes the tiny GGUF language models the llama.cpp runtime's tests load, with NumPy.

Each is a two-layer model of the "llama" architecture (64-wide, a few hundred thousand random
weights, about 1.5 MB) with a byte-level BPE vocabulary of the 256 byte tokens, a few whole-word
tokens and the ChatML control tokens, and a ChatML chat template. The attention and
feed-forward outputs are zero, so the next token depends on the current one alone, and the
embedding and output weights of a short chain of tokens make each of them point at the next one
with a wide margin: greedy decoding after the chat template's last token ("\\n") follows the
chain whatever the prompt, on every CPU backend.

OUT/rewrite.gguf answers "<<<CLEAN>>>Hello, world.<<<END>>>" and then ends its turn.
OUT/endless.gguf answers "Hello world" over and over and never ends its turn.

Usage: make_tiny_gguf.py OUT
"""

import os
import struct
import sys

import numpy as np

N_EMBD = 64
N_HEAD = 4
N_LAYER = 2
N_FF = 768
CONTEXT = 32768

GGUF_UINT32 = 4
GGUF_INT32 = 5
GGUF_FLOAT32 = 6
GGUF_BOOL = 7
GGUF_STRING = 8
GGUF_ARRAY = 9
GGML_F32 = 0
ALIGNMENT = 32

NORMAL = 1
CONTROL = 3

CHATML = (
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + "
    "message['content'] + '<|im_end|>' + '\\n'}}{% endfor %}"
    "{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}"
)


def byte_symbols():
    """GPT-2's printable stand-in for every byte, in byte order."""
    printable = (list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) +
                 list(range(ord("®"), ord("ÿ") + 1)))
    symbols = {}
    extra = 0
    for b in range(256):
        if b in printable:
            symbols[b] = chr(b)
        else:
            symbols[b] = chr(256 + extra)
            extra += 1
    return [symbols[b] for b in range(256)]


def vocabulary():
    tokens = byte_symbols()
    types = [NORMAL] * len(tokens)
    for word, kind in (("<|im_start|>", CONTROL), ("<|im_end|>", CONTROL),
                       ("<<<CLEAN>>>", NORMAL), ("<<<END>>>", NORMAL), ("Hello", NORMAL),
                       ("Ġworld", NORMAL), ("ĠĠ", NORMAL)):
        tokens.append(word)
        types.append(kind)
    return tokens, types


def gguf_string(text):
    data = text.encode("utf-8")
    return struct.pack("<Q", len(data)) + data


def kv(key, kind, value):
    out = gguf_string(key) + struct.pack("<I", kind)
    if kind == GGUF_UINT32:
        out += struct.pack("<I", value)
    elif kind == GGUF_FLOAT32:
        out += struct.pack("<f", value)
    elif kind == GGUF_BOOL:
        out += struct.pack("<B", 1 if value else 0)
    elif kind == GGUF_STRING:
        out += gguf_string(value)
    return out


def kv_array(key, kind, values):
    out = gguf_string(key) + struct.pack("<I", GGUF_ARRAY) + struct.pack("<IQ", kind, len(values))
    for v in values:
        if kind == GGUF_STRING:
            out += gguf_string(v)
        elif kind == GGUF_INT32:
            out += struct.pack("<i", v)
    return out


def write_model(path, chain):
    tokens, types = vocabulary()
    index = {t: i for i, t in enumerate(tokens)}
    ids = [index[t] for t in chain]
    n_vocab = len(tokens)
    rng = np.random.default_rng(20240601)

    def rand(*shape):
        return (rng.standard_normal(shape) * 0.02).astype(np.float32)

    # Rows of the numpy arrays are ggml's second dimension: (ne1, ne0).
    embed = rand(n_vocab, N_EMBD)
    output = rand(n_vocab, N_EMBD)
    for position, token in enumerate(ids[:-1]):
        # The chain's tokens each own one dimension; after the final norm a token's vector is
        # 8 in that dimension and 0 elsewhere, so only its own column of the output counts.
        embed[token, :] = 0
        embed[token, position] = 1
        output[:, position] = 0
        output[ids[position + 1], position] = 4
    tensors = [("token_embd.weight", embed), ("output_norm.weight", np.ones(N_EMBD, np.float32)),
               ("output.weight", output)]
    for layer in range(N_LAYER):
        blk = "blk.%d." % layer
        tensors += [
            (blk + "attn_norm.weight", np.ones(N_EMBD, np.float32)),
            (blk + "attn_q.weight", rand(N_EMBD, N_EMBD)),
            (blk + "attn_k.weight", rand(N_EMBD, N_EMBD)),
            (blk + "attn_v.weight", rand(N_EMBD, N_EMBD)),
            (blk + "attn_output.weight", np.zeros((N_EMBD, N_EMBD), np.float32)),
            (blk + "ffn_norm.weight", np.ones(N_EMBD, np.float32)),
            (blk + "ffn_gate.weight", rand(N_FF, N_EMBD)),
            (blk + "ffn_up.weight", rand(N_FF, N_EMBD)),
            (blk + "ffn_down.weight", np.zeros((N_EMBD, N_FF), np.float32)),
        ]

    metadata = [
        kv("general.architecture", GGUF_STRING, "llama"),
        kv("general.name", GGUF_STRING, "orlune tiny test model"),
        kv("llama.context_length", GGUF_UINT32, CONTEXT),
        kv("llama.embedding_length", GGUF_UINT32, N_EMBD),
        kv("llama.block_count", GGUF_UINT32, N_LAYER),
        kv("llama.feed_forward_length", GGUF_UINT32, N_FF),
        kv("llama.attention.head_count", GGUF_UINT32, N_HEAD),
        kv("llama.attention.head_count_kv", GGUF_UINT32, N_HEAD),
        kv("llama.attention.layer_norm_rms_epsilon", GGUF_FLOAT32, 1e-5),
        kv("llama.rope.dimension_count", GGUF_UINT32, N_EMBD // N_HEAD),
        kv("llama.vocab_size", GGUF_UINT32, n_vocab),
        kv("tokenizer.ggml.model", GGUF_STRING, "gpt2"),
        kv("tokenizer.ggml.pre", GGUF_STRING, "default"),
        kv_array("tokenizer.ggml.tokens", GGUF_STRING, tokens),
        kv_array("tokenizer.ggml.token_type", GGUF_INT32, types),
        kv_array("tokenizer.ggml.merges", GGUF_STRING, ["Ġ Ġ"]),
        kv("tokenizer.ggml.bos_token_id", GGUF_UINT32, index["<|im_start|>"]),
        kv("tokenizer.ggml.eos_token_id", GGUF_UINT32, index["<|im_end|>"]),
        kv("tokenizer.ggml.add_bos_token", GGUF_BOOL, False),
        kv("tokenizer.chat_template", GGUF_STRING, CHATML),
    ]

    infos = b""
    offset = 0
    blobs = []
    for name, array in tensors:
        dims = list(reversed(array.shape))
        infos += gguf_string(name) + struct.pack("<I", len(dims))
        infos += b"".join(struct.pack("<Q", d) for d in dims)
        infos += struct.pack("<IQ", GGML_F32, offset)
        blob = array.tobytes()
        blob += b"\0" * (-len(blob) % ALIGNMENT)
        blobs.append(blob)
        offset += len(blob)

    header = b"GGUF" + struct.pack("<IQQ", 3, len(tensors), len(metadata))
    head = header + b"".join(metadata) + infos
    head += b"\0" * (-len(head) % ALIGNMENT)
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(head)
        for blob in blobs:
            out.write(blob)
    os.replace(temporary, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_model(os.path.join(out, "rewrite.gguf"),
                ["Ċ", "<<<CLEAN>>>", "Hello", ",", "Ġworld", ".", "<<<END>>>", "<|im_end|>"])
    write_model(os.path.join(out, "endless.gguf"), ["Ċ", "Hello", "Ġworld", "Hello"])


if __name__ == "__main__":
    main()
