#pragma once

#include <cstdint>

// Outcome of every create, destroy, open, close and start operation.
// A value is a failure exactly when it is negative; test the sign, not the value.
using Result = std::int32_t;

constexpr Result RES_OK = 1;
constexpr Result RES_E_FAIL = static_cast<Result>(0x80000001u);
constexpr Result RES_E_ALREADY_CREATED = static_cast<Result>(0x80000002u);
constexpr Result RES_E_NOT_CREATED = static_cast<Result>(0x80000003u);

inline bool failed(Result r)
{
    return r < 0;
}
inline bool succeeded(Result r)
{
    return r >= 0;
}
