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


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(20260101)
    transducer = os.path.join(out, "transducer")
    os.makedirs(transducer, exist_ok=True)
    save(encoder(rng), os.path.join(transducer, "encoder.int8.onnx"))
    save(decoder(), os.path.join(transducer, "decoder.int8.onnx"))
    save(joiner(rng), os.path.join(transducer, "joiner.int8.onnx"))
    with open(os.path.join(transducer, "tokens.txt"), "w", encoding="utf-8") as tokens:
        for index, token in enumerate(TOKENS):
            tokens.write(f"{token} {index}\n")
    wrong = os.path.join(out, "ctc")
    os.makedirs(wrong, exist_ok=True)
    save(ctc(), os.path.join(wrong, "model.onnx"))
    damaged = os.path.join(out, "bad-graph")
    os.makedirs(damaged, exist_ok=True)
    # Not checked: the checker would refuse it, which is the point.
    onnx.save(bad_graph(rng), os.path.join(damaged, "encoder.int8.onnx"))


if __name__ == "__main__":
    main()
