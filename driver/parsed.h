#pragma once
// A value read from a person's text (a command line, a configuration file), or the message that
// says what is wrong with it.
#include <optional>
#include <string>
#include <utility>

namespace driver {

template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;

    static Parsed ok(T v) { return Parsed{std::move(v), {}}; }
    static Parsed fail(std::string message) { return Parsed{std::nullopt, std::move(message)}; }
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

}  // namespace driver
