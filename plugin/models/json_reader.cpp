#include "plugin/models/json_reader.h"

#include "plugin/models/codec.h"

namespace kt::models::detail {

PieceBuffer::int_type PieceBuffer::underflow() {
  if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
  if (source_ == nullptr) return traits_type::eof();
  const std::string_view piece = source_->Next();
  if (piece.empty()) {
    source_ = nullptr;
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }
  if (budget_ != nullptr) budget_->AllowMore(piece.size());
  // The get area is only read, never written through.
  char* begin = const_cast<char*>(piece.data());
  setg(begin, begin, begin + piece.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace kt::models::detail
