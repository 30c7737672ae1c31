#pragma once
// The loosely typed value the registry routines exchange with their callers.

#include <cstdint>
#include <string>
#include <variant>

namespace marvesk::modReg {

using RegValue = std::variant<std::monostate, std::string, std::int32_t>;

inline bool IsEmpty(const RegValue& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace marvesk::modReg
