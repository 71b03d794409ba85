#pragma once

#include "Core/Account/AppleAccount.hpp"

namespace orlune {

// What the account service reports about the signed-in account; equal snapshots describe the
// same account.
struct AppleAccountSnapshot {
    AppleAccount account;

    bool operator==(const AppleAccountSnapshot&) const = default;
};

} // namespace orlune
