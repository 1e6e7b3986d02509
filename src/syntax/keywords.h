// Rust's keywords: one table for the parser and the tools.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::syntax {

struct Keyword {
  enum class Class : uint8_t {
    Strict,    // in the grammar: `fn`, `where`, `async`
    Reserved,  // kept for later use: `abstract`, `yield`
  };
  std::string_view text;
  Class kind;
  bool path;  // `self`, `Self`, `super`, `crate`: a keyword that is a path segment
};

// The strict and reserved keywords of the 2018+ editions, in byte order:
// never a name. `try` and `dyn` are reserved since 2018 but names in 2015
// code (`try!`, `mod try`, a field `dyn`), and the compiler has checked the
// edition's rules before a macro sees the tokens: they stay names here, as
// do the weak keywords (`union`, `default`, `macro_rules`, `safe`).
inline constexpr Keyword kKeywords[] = {
    {"Self", Keyword::Class::Strict, true},     {"abstract", Keyword::Class::Reserved, false},
    {"as", Keyword::Class::Strict, false},      {"async", Keyword::Class::Strict, false},
    {"await", Keyword::Class::Strict, false},   {"become", Keyword::Class::Reserved, false},
    {"box", Keyword::Class::Reserved, false},   {"break", Keyword::Class::Strict, false},
    {"const", Keyword::Class::Strict, false},   {"continue", Keyword::Class::Strict, false},
    {"crate", Keyword::Class::Strict, true},    {"do", Keyword::Class::Reserved, false},
    {"else", Keyword::Class::Strict, false},    {"enum", Keyword::Class::Strict, false},
    {"extern", Keyword::Class::Strict, false},  {"false", Keyword::Class::Strict, false},
    {"final", Keyword::Class::Reserved, false}, {"fn", Keyword::Class::Strict, false},
    {"for", Keyword::Class::Strict, false},     {"if", Keyword::Class::Strict, false},
    {"impl", Keyword::Class::Strict, false},    {"in", Keyword::Class::Strict, false},
    {"let", Keyword::Class::Strict, false},     {"loop", Keyword::Class::Strict, false},
    {"macro", Keyword::Class::Reserved, false}, {"match", Keyword::Class::Strict, false},
    {"mod", Keyword::Class::Strict, false},     {"move", Keyword::Class::Strict, false},
    {"mut", Keyword::Class::Strict, false},     {"override", Keyword::Class::Reserved, false},
    {"priv", Keyword::Class::Reserved, false},  {"pub", Keyword::Class::Strict, false},
    {"ref", Keyword::Class::Strict, false},     {"return", Keyword::Class::Strict, false},
    {"self", Keyword::Class::Strict, true},     {"static", Keyword::Class::Strict, false},
    {"struct", Keyword::Class::Strict, false},  {"super", Keyword::Class::Strict, true},
    {"trait", Keyword::Class::Strict, false},   {"true", Keyword::Class::Strict, false},
    {"type", Keyword::Class::Strict, false},    {"typeof", Keyword::Class::Reserved, false},
    {"unsafe", Keyword::Class::Strict, false},  {"unsized", Keyword::Class::Reserved, false},
    {"use", Keyword::Class::Strict, false},     {"virtual", Keyword::Class::Reserved, false},
    {"where", Keyword::Class::Strict, false},   {"while", Keyword::Class::Strict, false},
    {"yield", Keyword::Class::Reserved, false},
};

// The table's entry for `text`, or nullptr when it is no keyword.
const Keyword* find_keyword(std::string_view text);

}  // namespace quorvel::syntax
