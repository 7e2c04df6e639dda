/*
 * Turns the JSON arguments of a page call into typed values or into the error text for the page. A
 * lookup by key comes first, then a strict type check without coercion; the reason for a mismatch
 * is built from the offending value and then wrapped with the key and command name. The path
 * readers go through the same steps and add a NUL check on top. Apart from that, exceptions from
 * background work are mapped to texts here. Nothing is shared between calls.
 */
#include "commands/command_call.h"

#include <cerrno>
#include <system_error>

#include "base/os_error.h"

namespace hmr::commands {
namespace {

std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    // Containers are named by kind only, so a large argument does not end up in the error text.
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

template <class T>
Result<T> convert(const json& value);

template <>
Result<std::string> convert(const json& value) {
  if (!value.is_string()) return Error{invalid_type(value, "a string")};
  return value.get<std::string>();
}
template <>
Result<bool> convert(const json& value) {
  if (!value.is_boolean()) return Error{invalid_type(value, "a boolean")};
  return value.get<bool>();
}
template <>
Result<json> convert(const json& value) {
  return value;
}
template <>
Result<std::vector<std::string>> convert(const json& value) {
  if (!value.is_array()) return Error{invalid_type(value, "a sequence")};
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const json& item : value) {
    // The first wrong element ends the conversion and is the one described: ["a", 5] gives
    // "invalid type: integer `5`, expected a string".
    if (!item.is_string()) return Error{invalid_type(item, "a string")};
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace

std::string thrown_failure_text(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    const std::error_category& category = error.code().category();
    // Only the values of these two categories are read as OS error numbers; a code of any other
    // category falls through to the general text, as does a null `failure`.
    if (category == std::system_category() || category == std::generic_category()) {
      return base::os_error_text(error.code().value());
    }
  } catch (...) {
  }
  return kFailedTaskText;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

template <class T>
Result<T> take_arg(const CommandCall& call, std::string_view key) {
  // Arguments that are not an object count as having no keys. A key present with null is found, so
  // it fails in the conversion instead, unless T is json.
  auto it = call.args.is_object() ? call.args.find(key) : call.args.end();
  if (!call.args.is_object() || it == call.args.end()) {
    return Error{missing_key_text(call.name, key)};
  }
  Result<T> converted = convert<T>(*it);
  if (!converted) return Error{invalid_args_text(call.name, key, converted.error())};
  return converted;
}

Result<std::string> take_path_arg(const CommandCall& call, std::string_view key) {
  Result<std::string> path = take_arg<std::string>(call, key);
  // A JSON string can hold a NUL as an escape, and std::string keeps it, so find sees it.
  if (path && path->find('\0') != std::string::npos) return Error{base::os_error_text(EINVAL)};
  return path;
}

Result<std::vector<std::string>> take_path_list_arg(const CommandCall& call,
                                                    std::string_view key) {
  Result<std::vector<std::string>> paths = take_arg<std::vector<std::string>>(call, key);
  if (!paths) return paths;
  for (const std::string& path : *paths) {
    if (path.find('\0') != std::string::npos) return Error{base::os_error_text(EINVAL)};
  }
  return paths;
}

// The template's body is visible only here, so other files link against these instantiations; a
// new T needs a convert specialisation and a line here.
template Result<std::string> take_arg(const CommandCall&, std::string_view);
template Result<bool> take_arg(const CommandCall&, std::string_view);
template Result<json> take_arg(const CommandCall&, std::string_view);
template Result<std::vector<std::string>> take_arg(const CommandCall&, std::string_view);

}  // namespace hmr::commands
