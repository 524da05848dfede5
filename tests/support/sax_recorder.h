// A parser event handler that writes every event of the record decoder's
// reader down as text, so that two readings of one text compare as strings:
// an error with its offset, last token and the library's full text.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "plugin/models/json_reader.h"

namespace testsupport {

class SaxRecorder {
 public:
  using JSON = kt::models::JSON;
  std::string log;

  bool null() { return Add("null"); }
  bool boolean(bool v) { return Add(v ? "true" : "false"); }
  bool number_integer(JSON::number_integer_t v) { return Add("i", std::to_string(v)); }
  bool number_unsigned(JSON::number_unsigned_t v) { return Add("u", std::to_string(v)); }
  bool number_float(JSON::number_float_t, const std::string& text) { return Add("f", text); }
  bool string(std::string& v) { return Add("s", v); }
  bool binary(JSON::binary_t&) { return Add("binary"); }
  bool start_object(std::size_t) { return Add("{"); }
  bool key(std::string& k) { return Add("k", k); }
  bool end_object() { return Add("}"); }
  bool start_array(std::size_t) { return Add("["); }
  bool end_array() { return Add("]"); }
  bool parse_error(std::size_t at, const std::string& last, const std::exception& ex) {
    Add("error at ", std::to_string(at));
    Add("last token ", last);
    Add("", ex.what());
    return false;
  }

 private:
  bool Add(std::string_view event, std::string_view value = {}) {
    log.append(event).append("[").append(value).append("]\n");
    return true;
  }
};

}  // namespace testsupport
