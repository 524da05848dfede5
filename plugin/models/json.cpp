#include "plugin/models/json.h"

#include <exception>
#include <string>

#include "plugin/models/codec.h"

namespace kt::models {

namespace {

// Appends what the serializer writes to a string, writing <, > and & as
// \u003c, \u003e and \u0026. These characters never occur in JSON syntax
// outside texts, so escaping them in the stream escapes exactly the ones inside
// texts and keys, without a second copy of the output.
class EscapingStringAdapter : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit EscapingStringAdapter(std::string& out) : out_(out) {}

  void write_character(char c) override {
    switch (c) {
      case '<': out_ += "\\u003c"; break;
      case '>': out_ += "\\u003e"; break;
      case '&': out_ += "\\u0026"; break;
      default: out_ += c;
    }
  }

  void write_characters(const char* s, std::size_t length) override {
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = s[i];
      if (c == '<' || c == '>' || c == '&') {
        out_.append(s + start, i - start);
        write_character(c);
        start = i + 1;
      }
    }
    out_.append(s + start, length - start);
  }

 private:
  std::string& out_;
};

}  // namespace

sdk::Result<JSON> ParseJSON(std::string_view text, bool allowTrailing) {
  JSON root;
  if (auto st = detail::DecodeText(text, root, allowTrailing, "JSON"); !st) return std::unexpected(st.error());
  return root;
}

std::string Dump(const JSON& value, int indent) {
  std::string out;
  nlohmann::detail::serializer<JSON> writer(std::make_shared<EscapingStringAdapter>(out), ' ',
                                            nlohmann::json::error_handler_t::replace);
  writer.dump(value, indent >= 0, false, indent >= 0 ? static_cast<unsigned>(indent) : 0u);
  return out;
}

}  // namespace kt::models
