#include "OrluneData/CloudRecords/CloudRecordError.hpp"

#include <utility>

namespace orlune {

CloudRecordError::CloudRecordError(int code, std::string message,
                                   std::optional<CloudRecord> serverRecord)
    : code_(code)
    , message_(std::move(message))
    , serverRecord_(std::move(serverRecord)) {}

} // namespace orlune
