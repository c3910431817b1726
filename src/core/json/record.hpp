#pragma once
// Declaring records and enumerations for the JSON reader and writer. Next to a struct, in the
// struct's own namespace:
//
//   RH_JSON_RECORD(SearchResponse, name, url, api_name, tv_type, ...)
//
// lists its fields in written order (the same order the array form uses). Next to an enum class:
//
//   RH_JSON_ENUM(TvType, Other, Movie, TvSeries, ...)
//
// names the fallback first, then the other variants; each is written as its own name, and any
// text that is not one of the other variants' names (the fallback's own name included) reads
// as the fallback.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace rh::json::detail {

template <class S, class M>
struct Field {
  using Struct = S;
  using Member = M;
  std::string_view name;
  M S::*member;
};

template <class E>
struct EnumEntry {
  E value;
  std::string_view name;
};

template <class E, std::size_t N>
struct EnumTable {
  EnumEntry<E> fallback;
  std::array<EnumEntry<E>, N> variants;
};

template <class E, class... Entries>
constexpr auto make_enum_table(EnumEntry<E> fallback, Entries... variants) {
  return EnumTable<E, sizeof...(Entries)>{fallback, {variants...}};
}

}  // namespace rh::json::detail

// Applies macro(ctx, x) to each further argument, separated by commas (up to 256 arguments).
#define RH_JSON_DETAIL_PARENS ()
#define RH_JSON_DETAIL_EXPAND(...) \
  RH_JSON_DETAIL_EXPAND3(RH_JSON_DETAIL_EXPAND3(RH_JSON_DETAIL_EXPAND3(RH_JSON_DETAIL_EXPAND3(__VA_ARGS__))))
#define RH_JSON_DETAIL_EXPAND3(...) \
  RH_JSON_DETAIL_EXPAND2(RH_JSON_DETAIL_EXPAND2(RH_JSON_DETAIL_EXPAND2(RH_JSON_DETAIL_EXPAND2(__VA_ARGS__))))
#define RH_JSON_DETAIL_EXPAND2(...) \
  RH_JSON_DETAIL_EXPAND1(RH_JSON_DETAIL_EXPAND1(RH_JSON_DETAIL_EXPAND1(RH_JSON_DETAIL_EXPAND1(__VA_ARGS__))))
#define RH_JSON_DETAIL_EXPAND1(...) __VA_ARGS__
#define RH_JSON_DETAIL_FOR_EACH(macro, ctx, ...) \
  __VA_OPT__(RH_JSON_DETAIL_EXPAND(RH_JSON_DETAIL_FOR_EACH_HELPER(macro, ctx, __VA_ARGS__)))
#define RH_JSON_DETAIL_FOR_EACH_HELPER(macro, ctx, a1, ...) \
  macro(ctx, a1) __VA_OPT__(, RH_JSON_DETAIL_FOR_EACH_AGAIN RH_JSON_DETAIL_PARENS(macro, ctx, __VA_ARGS__))
#define RH_JSON_DETAIL_FOR_EACH_AGAIN() RH_JSON_DETAIL_FOR_EACH_HELPER

#define RH_JSON_DETAIL_FIELD(Type, field) \
  ::rh::json::detail::Field<Type, decltype(Type::field)> { #field, &Type::field }
#define RH_JSON_DETAIL_ENUM_ENTRY(Type, variant) \
  ::rh::json::detail::EnumEntry<Type> { Type::variant, #variant }

#define RH_JSON_RECORD(Type, ...)                                                          \
  [[maybe_unused]] constexpr auto rh_json_record_fields(const Type*) {                     \
    return ::std::make_tuple(RH_JSON_DETAIL_FOR_EACH(RH_JSON_DETAIL_FIELD, Type, __VA_ARGS__)); \
  }                                                                                        \
  [[maybe_unused]] constexpr ::std::string_view rh_json_record_name(const Type*) { return #Type; }

#define RH_JSON_ENUM(Type, Fallback, ...)                                                   \
  [[maybe_unused]] constexpr auto rh_json_enum_table(const Type*) {                         \
    return ::rh::json::detail::make_enum_table(                                            \
        ::rh::json::detail::EnumEntry<Type>{Type::Fallback, #Fallback} __VA_OPT__(, )       \
            RH_JSON_DETAIL_FOR_EACH(RH_JSON_DETAIL_ENUM_ENTRY, Type, __VA_ARGS__));         \
  }

namespace rh::json {

template <class T>
concept JsonRecord = requires(const T* p) {
  rh_json_record_fields(p);
  rh_json_record_name(p);
};

template <class T>
concept JsonEnum = std::is_enum_v<T> && requires(const T* p) { rh_json_enum_table(p); };

namespace detail {

template <JsonRecord T>
inline constexpr auto record_fields = rh_json_record_fields(static_cast<const T*>(nullptr));

template <JsonRecord T>
inline constexpr std::size_t record_size = std::tuple_size_v<std::remove_cvref_t<decltype(record_fields<T>)>>;

template <JsonRecord T>
inline constexpr std::string_view record_name = rh_json_record_name(static_cast<const T*>(nullptr));

template <JsonRecord T, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> record_names_impl(std::index_sequence<I...>) {
  return {std::get<I>(record_fields<T>).name...};
}

template <JsonRecord T>
inline constexpr auto record_names = record_names_impl<T>(std::make_index_sequence<record_size<T>>{});

template <JsonEnum E>
inline constexpr auto enum_table = rh_json_enum_table(static_cast<const E*>(nullptr));

}  // namespace detail

// The JSON name of a variant (also used in log lines).
template <JsonEnum E>
constexpr std::string_view enum_name(E value) {
  for (const auto& entry : detail::enum_table<E>.variants) {
    if (entry.value == value) return entry.name;
  }
  return detail::enum_table<E>.fallback.name;
}

// The variant whose name is exactly `name` (case-sensitive), else the fallback.
template <JsonEnum E>
constexpr E enum_from_name(std::string_view name) {
  for (const auto& entry : detail::enum_table<E>.variants) {
    if (entry.name == name) return entry.value;
  }
  return detail::enum_table<E>.fallback.value;
}

}  // namespace rh::json
