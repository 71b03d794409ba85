#pragma once

#include <nlohmann/json.hpp>

namespace orlune {

// Every JSON value in the project keeps its keys in insertion (field) order.
using Json = nlohmann::ordered_json;

} // namespace orlune
