// Escaping of values that go into request paths and query strings.
#pragma once

#include <string>
#include <string_view>

namespace kt::api {

// A value as one path segment or one query value: letters, digits and "-._~"
// stay, every other byte becomes "%XX" (upper-case hex), so "/", "?", "&",
// "=", "#", "+" and "%" inside the value keep their literal meaning. The
// values "." and ".." become "%2E" and "%2E%2E", so that they cannot stand
// for the current or the parent path.
std::string EscapeValue(std::string_view value);

// The option text of a service search: besides letters, digits and "-._~",
// the characters "$&+:=@" stay, so the option text's own "&" and "=" keep
// separating its parameters.
std::string EscapeSearchOption(std::string_view text);

// A user's text inside the option text: like EscapeSearchOption, but "&", "="
// and "+" are escaped too, so that the service reads the text as typed.
std::string EscapeSearchText(std::string_view text);

}  // namespace kt::api
