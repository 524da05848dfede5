// Listing pages of many records go out in pieces while their records are
// being written, as services stream long listings, instead of after the
// whole text is made.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "plugin/models/models.h"
#include "tools/emulator/server.h"

namespace emu {

// Pages with at least this many records are streamed.
inline constexpr std::size_t kStreamedPageRecords = 1000;

// `encode` writes one record of the page as JSON.
template <class T, class Encode>
void ReplyPage(httplib::Response& res, const Outcome<kt::models::Page<T>>& out, Encode encode) {
  namespace m = kt::models;
  if (!out) return SendError(res, out.error());
  if (out->Resources.size() < kStreamedPageRecords) {
    JSON whole = m::ToJSON(*out);
    JSON& records = whole["resources"];
    for (std::size_t i = 0; i < out->Resources.size() && i < records.size(); ++i) records[i] = encode(out->Resources[i]);
    return SendJSON(res, 200, whole);
  }

  // The page's text with an empty list of records ends with the list, so
  // the records are written between its head and "]}".
  struct State {
    m::Page<T> page;
    std::string head;
    std::size_t next = 0;
  };
  auto state = std::make_shared<State>();
  state->page = *out;
  m::Page<T> envelope = *out;
  envelope.Resources = {};
  envelope.Resources.SetGiven();
  state->head = m::Dump(m::ToJSON(envelope));
  constexpr std::string_view kEmptyTail = "[]}";
  if (!state->head.ends_with(kEmptyTail)) return SendJSON(res, 200, m::ToJSON(*out));
  state->head.resize(state->head.size() - kEmptyTail.size() + 1);  // keeps the "["

  res.status = 200;
  res.set_chunked_content_provider("application/json", [state, encode](std::size_t, httplib::DataSink& sink) {
    constexpr std::size_t kPiece = 64 * 1024;
    std::string piece = std::move(state->head);
    state->head.clear();
    const auto& records = state->page.Resources;
    while (piece.size() < kPiece && state->next < records.size()) {
      if (state->next > 0) piece += ',';
      piece += m::Dump(encode(records[state->next]));
      ++state->next;
    }
    if (state->next == records.size()) piece += "]}";
    if (!sink.write(piece.data(), piece.size())) return false;
    if (state->next == records.size()) sink.done();
    return true;
  });
}

}  // namespace emu
