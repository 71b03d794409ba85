#!/usr/bin/python3
"""Writes the tiny speech models the sherpa-onnx tests load, with Debian's python3-onnx.

OUT/transducer/ holds a streaming NeMo transducer laid out as the Nemotron export is
(encoder.int8.onnx, decoder.int8.onnx, joiner.int8.onnx, tokens.txt), small enough to run in
milliseconds. Its weights are random but for the few that decide the text: a frame whose mean
log-mel energy is that of speech emits the tokens "▁or", "lu", "ne" once, whatever follows, so
any spoken take decodes to "orlune" and silence to nothing. That proves features, inference and
decoding run, not accuracy.

OUT/ctc/model.onnx is an offline CTC model: a well-formed ONNX file of the wrong kind for the
streaming recognizer. OUT/bad-graph/encoder.int8.onnx states the encoder's inputs, outputs and
metadata but its graph uses an operator that does not exist: a damaged model only the runtime
itself can tell.

OUT/offline-transducer/ holds an offline NeMo transducer laid out as Parakeet Unified's
non-streaming export is (the same four file names): the runtime's offline recognizer reads the
whole utterance, and its features put speech above the same level, so a frame of speech spells
"orlune" as above. OUT/moonshine/ holds a model in
the layout the runtime's Moonshine configuration reads (preprocess.onnx, encode.int8.onnx,
uncached_decode.int8.onnx, cached_decode.int8.onnx, tokens.txt with tab-separated lines): the
preprocessor measures each 384-sample frame's power, and the first decoding step starts the word
only when some frame is loud enough, so speech decodes to "orlune" and silence to nothing.
OUT/bad-graph/ also holds an offline encoder and a Moonshine preprocessor whose graphs use an
operator that does not exist.

Usage: make_tiny_models.py OUT
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

FEATURE_DIM = 80
# Feature frames per encoder call, the step between calls, and one output frame per
# SUBSAMPLING of them: two output frames per 80 ms chunk.
WINDOW = 8
SHIFT = 8
SUBSAMPLING = 4
ENCODER_DIM = 4
PRED_HIDDEN = 8
TOKENS = ["▁or", "lu", "ne", "<unk>", "<blk>"]
BLANK = len(TOKENS) - 1
# The mean log-mel of silence is about -15; of speech above -8.
SPEECH_LEVEL = -8.0

OPSET = [helper.make_opsetid("", 13)]


def save(model, path):
    onnx.checker.check_model(model)
    onnx.save(model, path)


def metadata(model, values):
    for key, value in values.items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = str(value)


def encoder(rng):
    weight = rng.uniform(-0.01, 0.01, (FEATURE_DIM, ENCODER_DIM)).astype(np.float32)
    # Dimension 0 carries the mean log-mel energy of the frame.
    weight[:, 0] = 1.0 / FEATURE_DIM
    inits = [
        numpy_helper.from_array(weight, "w"),
        numpy_helper.from_array(np.array([0], np.int64), "starts"),
        numpy_helper.from_array(np.array([WINDOW], np.int64), "ends"),
        numpy_helper.from_array(np.array([1], np.int64), "axes"),
        numpy_helper.from_array(np.array([SUBSAMPLING], np.int64), "steps"),
    ]
    nodes = [
        helper.make_node("Transpose", ["audio_signal"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("Slice", ["frames", "starts", "ends", "axes", "steps"], ["picked"]),
        helper.make_node("MatMul", ["picked", "w"], ["projected"]),
        helper.make_node("Transpose", ["projected"], ["outputs"], perm=[0, 2, 1]),
        helper.make_node("Identity", ["length"], ["encoded_lengths"]),
        helper.make_node("Identity", ["cache_last_channel"], ["cache_last_channel_next"]),
        helper.make_node("Identity", ["cache_last_time"], ["cache_last_time_next"]),
        helper.make_node("Identity", ["cache_last_channel_len"], ["cache_last_channel_len_next"]),
    ]
    f = TensorProto.FLOAT
    i64 = TensorProto.INT64
    graph = helper.make_graph(
        nodes,
        "encoder",
        [
            helper.make_tensor_value_info("audio_signal", f, ["N", FEATURE_DIM, "T"]),
            helper.make_tensor_value_info("length", i64, ["N"]),
            helper.make_tensor_value_info("cache_last_channel", f, ["N", 1, 1, 1]),
            helper.make_tensor_value_info("cache_last_time", f, ["N", 1, 1, 1]),
            helper.make_tensor_value_info("cache_last_channel_len", i64, ["N"]),
        ],
        [
            helper.make_tensor_value_info("outputs", f, ["N", ENCODER_DIM, "T2"]),
            helper.make_tensor_value_info("encoded_lengths", i64, ["N"]),
            helper.make_tensor_value_info("cache_last_channel_next", f, ["N", 1, 1, 1]),
            helper.make_tensor_value_info("cache_last_time_next", f, ["N", 1, 1, 1]),
            helper.make_tensor_value_info("cache_last_channel_len_next", i64, ["N"]),
        ],
        inits,
    )
    model = helper.make_model(graph, opset_imports=OPSET)
    metadata(
        model,
        {
            "vocab_size": len(TOKENS) - 1,  # NeMo counts the blank apart
            "window_size": WINDOW,
            "chunk_shift": SHIFT,
            "subsampling_factor": SUBSAMPLING,
            "normalize_type": "NA",
            "pred_rnn_layers": 1,
            "pred_hidden": PRED_HIDDEN,
            "cache_last_channel_dim1": 1,
            "cache_last_channel_dim2": 1,
            "cache_last_channel_dim3": 1,
            "cache_last_time_dim1": 1,
            "cache_last_time_dim2": 1,
            "cache_last_time_dim3": 1,
            "model_type": "EncDecRNNTBPEModel",
        },
    )
    return model


def decoder():
    # The previous token, one-hot: what the joiner needs to spell the word once.
    embedding = np.eye(len(TOKENS), dtype=np.float32)
    inits = [numpy_helper.from_array(embedding, "embedding")]
    nodes = [
        helper.make_node("Gather", ["embedding", "targets"], ["embedded"], axis=0),
        helper.make_node("Transpose", ["embedded"], ["decoder_output"], perm=[0, 2, 1]),
        helper.make_node("Identity", ["target_length"], ["target_length_out"]),
        helper.make_node("Identity", ["states.1"], ["states"]),
        helper.make_node("Identity", ["onnx::Slice_3"], ["162"]),
    ]
    f = TensorProto.FLOAT
    i32 = TensorProto.INT32
    graph = helper.make_graph(
        nodes,
        "decoder",
        [
            helper.make_tensor_value_info("targets", i32, ["N", 1]),
            helper.make_tensor_value_info("target_length", i32, ["N"]),
            helper.make_tensor_value_info("states.1", f, [1, "N", PRED_HIDDEN]),
            helper.make_tensor_value_info("onnx::Slice_3", f, [1, "N", PRED_HIDDEN]),
        ],
        [
            helper.make_tensor_value_info("decoder_output", f, ["N", len(TOKENS), 1]),
            helper.make_tensor_value_info("target_length_out", i32, ["N"]),
            helper.make_tensor_value_info("states", f, [1, "N", PRED_HIDDEN]),
            helper.make_tensor_value_info("162", f, [1, "N", PRED_HIDDEN]),
        ],
        inits,
    )
    return helper.make_model(graph, opset_imports=OPSET)


def joiner(rng):
    v = len(TOKENS)
    from_encoder = rng.uniform(-0.001, 0.001, (ENCODER_DIM, v)).astype(np.float32)
    # Speech makes the blank lose: its logit falls with the frame's energy.
    from_encoder[0, :] = 0.0
    from_encoder[0, BLANK] = -2.0
    bias = np.zeros((v,), np.float32)
    bias[BLANK] = 2.0 * SPEECH_LEVEL
    # Row: the previous token; column: the logit it adds. Blank leads to "▁or", "▁or" to "lu",
    # "lu" to "ne"; after "ne" only the blank can win.
    from_decoder = np.zeros((v, v), np.float32)
    from_decoder[BLANK, 0] = 10.0
    from_decoder[0, 1] = 10.0
    from_decoder[1, 2] = 10.0
    from_decoder[2, :] = -100.0
    from_decoder[2, BLANK] = 100.0
    from_decoder[3, BLANK] = 100.0
    inits = [
        numpy_helper.from_array(from_encoder, "we"),
        numpy_helper.from_array(from_decoder, "wd"),
        numpy_helper.from_array(bias, "b"),
        numpy_helper.from_array(np.array([-1, ENCODER_DIM], np.int64), "enc_shape"),
        numpy_helper.from_array(np.array([-1, v], np.int64), "dec_shape"),
    ]
    nodes = [
        helper.make_node("Reshape", ["encoder_outputs", "enc_shape"], ["e"]),
        helper.make_node("Reshape", ["decoder_outputs", "dec_shape"], ["d"]),
        helper.make_node("MatMul", ["e", "we"], ["from_e"]),
        helper.make_node("MatMul", ["d", "wd"], ["from_d"]),
        helper.make_node("Add", ["from_e", "from_d"], ["sum"]),
        helper.make_node("Add", ["sum", "b"], ["outputs"]),
    ]
    f = TensorProto.FLOAT
    graph = helper.make_graph(
        nodes,
        "joiner",
        [
            helper.make_tensor_value_info("encoder_outputs", f, ["N", ENCODER_DIM, 1]),
            helper.make_tensor_value_info("decoder_outputs", f, ["N", v, 1]),
        ],
        [helper.make_tensor_value_info("outputs", f, ["N", v])],
        inits,
    )
    return helper.make_model(graph, opset_imports=OPSET)


def bad_graph(rng):
    model = encoder(rng)
    model.graph.node[2].op_type = "NoSuchOperator"
    return model


def ctc():
    nodes = [helper.make_node("Identity", ["x"], ["log_probs"])]
    f = TensorProto.FLOAT
    graph = helper.make_graph(
        nodes,
        "ctc",
        [helper.make_tensor_value_info("x", f, ["N", "T", FEATURE_DIM])],
        [helper.make_tensor_value_info("log_probs", f, ["N", "T", FEATURE_DIM])],
    )
    model = helper.make_model(graph, opset_imports=OPSET)
    metadata(model, {"model_type": "tdnn", "vocab_size": FEATURE_DIM})
    return model


def offline_encoder(rng):
    weight = rng.uniform(-0.01, 0.01, (FEATURE_DIM, ENCODER_DIM)).astype(np.float32)
    weight[:, 0] = 1.0 / FEATURE_DIM
    inits = [
        numpy_helper.from_array(weight, "w"),
        numpy_helper.from_array(np.array([0], np.int64), "starts"),
        numpy_helper.from_array(np.array([np.iinfo(np.int64).max], np.int64), "ends"),
        numpy_helper.from_array(np.array([1], np.int64), "axes"),
        numpy_helper.from_array(np.array([SUBSAMPLING], np.int64), "steps"),
        numpy_helper.from_array(np.array(SUBSAMPLING - 1, np.int64), "round_up"),
        numpy_helper.from_array(np.array(SUBSAMPLING, np.int64), "factor"),
    ]
    nodes = [
        helper.make_node("Transpose", ["audio_signal"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("Slice", ["frames", "starts", "ends", "axes", "steps"], ["picked"]),
        helper.make_node("MatMul", ["picked", "w"], ["projected"]),
        helper.make_node("Transpose", ["projected"], ["outputs"], perm=[0, 2, 1]),
        # ceil(length / SUBSAMPLING): the frames Slice kept.
        helper.make_node("Add", ["length", "round_up"], ["padded"]),
        helper.make_node("Div", ["padded", "factor"], ["encoded_lengths"]),
    ]
    f = TensorProto.FLOAT
    i64 = TensorProto.INT64
    graph = helper.make_graph(
        nodes,
        "encoder",
        [
            helper.make_tensor_value_info("audio_signal", f, ["N", FEATURE_DIM, "T"]),
            helper.make_tensor_value_info("length", i64, ["N"]),
        ],
        [
            helper.make_tensor_value_info("outputs", f, ["N", ENCODER_DIM, "T2"]),
            helper.make_tensor_value_info("encoded_lengths", i64, ["N"]),
        ],
        inits,
    )
    model = helper.make_model(graph, opset_imports=OPSET)
    metadata(
        model,
        {
            "vocab_size": len(TOKENS) - 1,
            "subsampling_factor": SUBSAMPLING,
            "normalize_type": "NA",
            "pred_rnn_layers": 1,
            "pred_hidden": PRED_HIDDEN,
            "feat_dim": FEATURE_DIM,
            "model_type": "EncDecRNNTBPEModel",
            "url": "https://example.invalid/tiny-offline-transducer",
        },
    )
    return model


MOONSHINE_TOKENS = ["<unk>", "<s>", "</s>", "▁or", "lu", "ne"]
MOONSHINE_EOS = 2
# Samples per preprocessor frame: the runtime bounds the decoding by the frames at this rate.
MOONSHINE_FRAME = 384
# The log of a frame's mean power above which it is speech (silence is about -20.7).
MOONSHINE_SPEECH_LEVEL = -12.0


def moonshine_preprocessor():
    inits = [
        numpy_helper.from_array(np.array([1], np.int64), "channel_axis"),
        numpy_helper.from_array(
            np.full((1, 1, MOONSHINE_FRAME), 1.0 / MOONSHINE_FRAME, np.float32), "mean"),
        numpy_helper.from_array(np.array(1e-9, np.float32), "floor"),
    ]
    nodes = [
        helper.make_node("Unsqueeze", ["args_0", "channel_axis"], ["audio"]),
        helper.make_node("Mul", ["audio", "audio"], ["power"]),
        helper.make_node("Conv", ["power", "mean"], ["frame_power"], strides=[MOONSHINE_FRAME]),
        helper.make_node("Add", ["frame_power", "floor"], ["floored"]),
        helper.make_node("Log", ["floored"], ["level"]),
        helper.make_node("Transpose", ["level"], ["features"], perm=[0, 2, 1]),
    ]
    f = TensorProto.FLOAT
    graph = helper.make_graph(
        nodes,
        "preprocess",
        [helper.make_tensor_value_info("args_0", f, [1, "N"])],
        [helper.make_tensor_value_info("features", f, [1, "T", 1])],
        inits,
    )
    return helper.make_model(graph, opset_imports=OPSET)


def moonshine_encoder():
    f = TensorProto.FLOAT
    i32 = TensorProto.INT32
    graph = helper.make_graph(
        [helper.make_node("Identity", ["args_0"], ["context"])],
        "encode",
        [
            helper.make_tensor_value_info("args_0", f, [1, "T", 1]),
            helper.make_tensor_value_info("args_1", i32, [1]),
        ],
        [helper.make_tensor_value_info("context", f, [1, "T", 1])],
    )
    return helper.make_model(graph, opset_imports=OPSET)


def moonshine_decoder(cached):
    v = len(MOONSHINE_TOKENS)
    f = TensorProto.FLOAT
    i32 = TensorProto.INT32
    inputs = [
        helper.make_tensor_value_info("args_0", i32, [1, 1]),
        helper.make_tensor_value_info("args_1", f, [1, "T", 1]),
        helper.make_tensor_value_info("args_2", i32, [1]),
    ]
    if cached:
        # Row: the previous token; "▁or" leads to "lu", "lu" to "ne", anything else ends.
        table = np.full((v, v), -100.0, np.float32)
        table[:, MOONSHINE_EOS] = 0.0
        table[3, 4] = 10.0
        table[4, 5] = 10.0
        inits = [numpy_helper.from_array(table, "table")]
        nodes = [
            helper.make_node("Gather", ["table", "args_0"], ["logits"], axis=0),
            helper.make_node("Identity", ["state"], ["state_next"]),
        ]
        inputs.append(helper.make_tensor_value_info("state", f, [1, 1]))
    else:
        # The first token: "▁or" when the loudest frame is speech, else the end.
        bias = np.full((v,), -100.0, np.float32)
        bias[MOONSHINE_EOS] = 0.0
        bias[3] = 0.0
        direction = np.zeros((v,), np.float32)
        direction[3] = 10.0
        inits = [
            numpy_helper.from_array(np.array(MOONSHINE_SPEECH_LEVEL, np.float32), "level"),
            numpy_helper.from_array(direction, "direction"),
            numpy_helper.from_array(bias, "bias"),
            numpy_helper.from_array(np.zeros((1, 1), np.float32), "state_zero"),
        ]
        nodes = [
            helper.make_node("ReduceMax", ["args_1"], ["loudest"], axes=[1, 2], keepdims=1),
            helper.make_node("Sub", ["loudest", "level"], ["above"]),
            helper.make_node("Mul", ["above", "direction"], ["scaled"]),
            helper.make_node("Add", ["scaled", "bias"], ["logits"]),
            helper.make_node("Identity", ["state_zero"], ["state_next"]),
        ]
    graph = helper.make_graph(
        nodes,
        "cached_decode" if cached else "uncached_decode",
        inputs,
        [
            helper.make_tensor_value_info("logits", f, [1, 1, v]),
            helper.make_tensor_value_info("state_next", f, [1, 1]),
        ],
        inits,
    )
    return helper.make_model(graph, opset_imports=OPSET)


def write_tokens(path, tokens, separator):
    with open(path, "w", encoding="utf-8") as out:
        for index, token in enumerate(tokens):
            out.write(f"{token}{separator}{index}\n")


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(20260101)
    transducer = os.path.join(out, "transducer")
    os.makedirs(transducer, exist_ok=True)
    save(encoder(rng), os.path.join(transducer, "encoder.int8.onnx"))
    save(decoder(), os.path.join(transducer, "decoder.int8.onnx"))
    save(joiner(rng), os.path.join(transducer, "joiner.int8.onnx"))
    write_tokens(os.path.join(transducer, "tokens.txt"), TOKENS, " ")
    offline = os.path.join(out, "offline-transducer")
    os.makedirs(offline, exist_ok=True)
    save(offline_encoder(rng), os.path.join(offline, "encoder.int8.onnx"))
    save(decoder(), os.path.join(offline, "decoder.int8.onnx"))
    save(joiner(rng), os.path.join(offline, "joiner.int8.onnx"))
    write_tokens(os.path.join(offline, "tokens.txt"), TOKENS, " ")
    moonshine = os.path.join(out, "moonshine")
    os.makedirs(moonshine, exist_ok=True)
    save(moonshine_preprocessor(), os.path.join(moonshine, "preprocess.onnx"))
    save(moonshine_encoder(), os.path.join(moonshine, "encode.int8.onnx"))
    save(moonshine_decoder(False), os.path.join(moonshine, "uncached_decode.int8.onnx"))
    save(moonshine_decoder(True), os.path.join(moonshine, "cached_decode.int8.onnx"))
    write_tokens(os.path.join(moonshine, "tokens.txt"), MOONSHINE_TOKENS, "\t")
    wrong = os.path.join(out, "ctc")
    os.makedirs(wrong, exist_ok=True)
    save(ctc(), os.path.join(wrong, "model.onnx"))
    damaged = os.path.join(out, "bad-graph")
    os.makedirs(damaged, exist_ok=True)
    # Not checked: the checker would refuse them, which is the point.
    onnx.save(bad_graph(rng), os.path.join(damaged, "encoder.int8.onnx"))
    broken_offline = offline_encoder(rng)
    broken_offline.graph.node[2].op_type = "NoSuchOperator"
    onnx.save(broken_offline, os.path.join(damaged, "offline-encoder.int8.onnx"))
    broken_preprocessor = moonshine_preprocessor()
    broken_preprocessor.graph.node[2].op_type = "NoSuchOperator"
    onnx.save(broken_preprocessor, os.path.join(damaged, "preprocess.onnx"))


if __name__ == "__main__":
    main()
