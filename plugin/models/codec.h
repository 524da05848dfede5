// Internal machinery of the record readers and writers: a table of fields per
// record (key, how to read it, when to leave it out, how to write it), the
// streaming decoder that fills records straight from parser events, and the
// writer that emits JSON text straight from records. Only the record sources
// (and json.cpp) include this header.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/models/json.h"
#include "plugin/models/time.h"
#include "sdk/common/error.h"

namespace kt::models::detail {

// ============================================================================
// Reading
// ============================================================================

// One scalar event of the parser.
struct Scalar {
  enum class Type { Null, Bool, Int, Uint, Float, String };
  Type type = Type::Null;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  const std::string* s = nullptr;

  bool IsNull() const { return type == Type::Null; }
};

class Decoder;
struct Frame;

// What an open container does with the events inside it.
struct FrameOps {
  // A member key (objects only).
  bool (*key)(Decoder&, Frame&, const std::string& key);
  // A scalar value of the current member or element.
  bool (*scalar)(Decoder&, Frame&, const Scalar&);
  // A container that starts as the value of the current member or element;
  // either pushes a frame for it or fails.
  bool (*open)(Decoder&, Frame&, bool object);
  // Appends this container's current position to an error path.
  void (*path)(const Frame&, std::string& out);
  // The container has ended (may be null).
  void (*close)(Frame&);
};

// One open container of the document being decoded.
struct Frame {
  enum class Kind { Typed, Skip, Generic };
  Kind kind = Kind::Typed;
  const FrameOps* ops = nullptr;
  void* target = nullptr;
  const void* fields = nullptr;  // records: the field table
  std::size_t count = 0;         // records: number of fields; lists: elements begun; skip: depth
  uint64_t exact = 0;            // records: fields already set through an exact key
  int field = -1;                // records: field of the current member (-1: ignored)
  bool fieldExact = false;       // records: the current member named its field exactly
  void* slot = nullptr;          // maps: value of the current member
  // Lists: what each complete element is handed to (see Decoder::SetEach).
  const std::function<void(void*)>* each = nullptr;
  std::string key;               // records and maps: key of the current member
};

// Receives the parser's events and routes them into the records. The first
// decoding failure stops the filling; the rest of the text is still scanned,
// so that a syntax error anywhere in the body is reported in preference to a
// decoding failure, as a body that is not JSON at all should be. Memory taken
// by the decoded values is charged against a budget fixed from the size of
// the text, and the nesting of containers is limited to kMaxJSONDepth.
class Decoder {
 public:
  // budget: bytes the decoded values may take (see Charge), negative for no
  // limit; maxDepth: deepest nesting of containers accepted.
  explicit Decoder(int64_t budget, std::size_t maxDepth = kMaxJSONDepth);

  // The root frame: the whole document is one value read by `ops`.
  void Start(const FrameOps* ops, void* target);

  // ---- Parser events (the interface of nlohmann::json::sax_parse) ----
  bool null();
  bool boolean(bool v);
  bool number_integer(int64_t v);
  bool number_unsigned(uint64_t v);
  bool number_float(double v, const std::string& text);
  bool string(const std::string& v);
  bool binary(const JSON::binary_t& v);
  bool start_object(std::size_t n);
  bool key(const std::string& k);
  bool end_object();
  bool start_array(std::size_t n);
  bool end_array();
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    parseReason_ = ex.what();
    return false;
  }

  // Every list of the records read by `list` (a list reader's FrameOps)
  // hands each element to `each` as soon as the element is complete, before
  // the next one is read, and null when the list begins (a repeated member
  // begins it again); `each` may take what it needs out of the element. An
  // element is also handed over when decoding stops inside it.
  void SetEach(const FrameOps* list, std::function<void(void*)> each) {
    eachList_ = list;
    each_ = std::move(each);
  }
  const std::function<void(void*)>* EachFor(const FrameOps* list) const {
    return list == eachList_ && each_ ? &each_ : nullptr;
  }

  // ---- For the readers ----

  // A frame for a container whose contents `ops` reads into `target`.
  Frame& Push(const FrameOps* ops, void* target);
  // Skips the container that has just begun.
  void PushSkip();
  // Builds the container that has just begun as a generic value in `target`.
  bool PushGeneric(JSON& target, bool object);

  // Records a failure of the value being read; always false.
  bool TypeError(std::string_view expected, const Scalar& found);
  bool TypeError(std::string_view expected, bool foundObject);
  bool RangeError(std::string_view expected, const Scalar& found);
  bool TimeError(std::string reason);

  // Charges `bytes` of decoded storage; false (and the decoding stops) once
  // the budget is spent.
  bool Charge(std::size_t bytes) {
    if (budget_ < 0) return true;
    if (static_cast<uint64_t>(budget_) < bytes) return OverBudget();
    budget_ -= static_cast<int64_t>(bytes);
    return true;
  }

  // Widens the budget by what `textBytes` more bytes of text may take (see
  // BudgetFor); for text that arrives in pieces.
  void AllowMore(std::size_t textBytes);

  // The outcome once the parser has returned `parsed`. `root` names the
  // record type in error paths.
  sdk::Status Finish(bool parsed, std::string_view root);

  // Containers still open when decoding ends (a failure, a syntax error, an
  // exception) are closed, innermost first, so that lists keep what was read.
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

 private:
  void CloseOpenFrames();
  enum class Failure { Type, Range, Time };

  Frame& Top() { return *frames_[open_ - 1]; }
  bool OnScalar(const Scalar& s);
  bool OnOpen(bool object);
  bool OnClose(bool object);
  // After a reader failed: keeps the path and goes on scanning only.
  bool Fail();
  bool OverBudget();
  // The place in the generic value under construction that the next value
  // goes into; null when the budget is spent.
  JSON* GenericSlot();
  bool GenericKey(const std::string& k);
  bool GenericScalar(const Scalar& s);
  bool GenericOpen(bool object);
  void GenericClose(bool object);

  // Frames stay where they are while deeper ones come and go, so readers may
  // hold on to theirs; slots above open_ are kept for reuse.
  std::vector<std::unique_ptr<Frame>> frames_;
  std::size_t open_ = 0;
  std::size_t depth_ = 0;  // open containers of the text
  std::size_t maxDepth_;
  int64_t budget_;

  // The lists whose elements are handed over as they are read (SetEach).
  const FrameOps* eachList_ = nullptr;
  std::function<void(void*)> each_;

  // Generic values: the containers being built, innermost last, and the
  // member that the next value of the innermost object goes into.
  std::vector<JSON*> generic_;
  JSON* genericMember_ = nullptr;

  bool failed_ = false;
  bool tooDeep_ = false;
  bool overBudget_ = false;
  Failure failure_ = Failure::Type;
  std::string expected_;
  std::string found_;
  std::string path_;
  std::string parseReason_;
};

class Writer;

template <class R>
struct FieldDef {
  std::string_view key;
  bool (*scalar)(Decoder&, R&, const Scalar&);
  bool (*open)(Decoder&, R&, bool object);
  bool (*empty)(const R&);  // null: always written
  void (*write)(Writer&, const R&);
};

// Index of the field whose key equals `key` exactly, or -1.
template <class R>
int FindExact(std::span<const FieldDef<R>> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key.size() == key.size() && fields[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// Whether `key` equals `fieldKey` apart from letter case (Unicode simple case
// folding; only the Kelvin sign and the long s fold onto ASCII letters).
bool EqualFold(std::string_view key, std::string_view fieldKey);

template <class R>
int FindFolded(std::span<const FieldDef<R>> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (EqualFold(key, fields[i].key)) return static_cast<int>(i);
  }
  return -1;
}

// ---- Scalars ----

bool ReadScalar(Decoder& d, std::string& out, const Scalar& s);
bool ReadScalar(Decoder& d, bool& out, const Scalar& s);
bool ReadScalar(Decoder& d, int64_t& out, const Scalar& s);
bool ReadScalar(Decoder& d, int32_t& out, const Scalar& s);
bool ReadScalar(Decoder& d, Time& out, const Scalar& s);
bool ReadScalar(Decoder& d, JSON& out, const Scalar& s);

bool ReadOpen(Decoder& d, std::string& out, bool object);
bool ReadOpen(Decoder& d, bool& out, bool object);
bool ReadOpen(Decoder& d, int64_t& out, bool object);
bool ReadOpen(Decoder& d, int32_t& out, bool object);
bool ReadOpen(Decoder& d, Time& out, bool object);
bool ReadOpen(Decoder& d, JSON& out, bool object);

// ---- Optional members and references ----

template <class T>
bool ReadScalar(Decoder& d, std::optional<T>& out, const Scalar& s) {
  if (s.IsNull()) {
    out.reset();
    return true;
  }
  return ReadScalar(d, out.emplace(), s);
}

template <class T>
bool ReadOpen(Decoder& d, std::optional<T>& out, bool object) {
  return ReadOpen(d, out.emplace(), object);
}

template <class T>
bool ReadScalar(Decoder& d, Ref<T>& out, const Scalar& s) {
  if (s.IsNull()) {
    out.reset();
    return true;
  }
  if (!d.Charge(sizeof(T) + 16)) return false;
  return ReadScalar(d, out.emplace(), s);
}

template <class T>
bool ReadOpen(Decoder& d, Ref<T>& out, bool object) {
  if (!d.Charge(sizeof(T) + 16)) return false;
  return ReadOpen(d, out.emplace(), object);
}

// ---- Lists ----

// A list's elements are first read into a scratch list of the thread, one
// per nesting level of lists of the same type, whose storage is kept from
// one list to the next. The decoded list then receives them in one move, into
// storage of its exact size: the elements move once, instead of at every
// doubling of a growing list and again when it is trimmed.
template <class T>
struct ListScratch {
  std::deque<std::vector<T>> lists;  // stable addresses while deeper ones are added
  std::size_t used = 0;

  static ListScratch& OfThread() {
    thread_local ListScratch scratch;
    return scratch;
  }
};

template <class T>
struct ListOps {
  // Scratch storage larger than this is given back after its list.
  static constexpr std::size_t kKeptScratchBytes = 256 * 1024;

  static bool OnKey(Decoder&, Frame&, const std::string&) { return true; }
  // The element before the one that begins now is complete.
  static void HandOver(Frame& f) {
    auto& scratch = *static_cast<std::vector<T>*>(f.target);
    if (f.each != nullptr && !scratch.empty()) (*f.each)(&scratch.back());
  }
  static bool OnScalar(Decoder& d, Frame& f, const Scalar& s) {
    if (!d.Charge(sizeof(T))) return false;
    HandOver(f);
    ++f.count;
    return ReadScalar(d, static_cast<std::vector<T>*>(f.target)->emplace_back(), s);
  }
  static bool OnOpen(Decoder& d, Frame& f, bool object) {
    if (!d.Charge(sizeof(T))) return false;
    HandOver(f);
    ++f.count;
    return ReadOpen(d, static_cast<std::vector<T>*>(f.target)->emplace_back(), object);
  }
  static void OnPath(const Frame& f, std::string& out) {
    out += '[';
    out += std::to_string(f.count - 1);
    out += ']';
  }
  // Hands the elements read so far to the decoded list (`slot`) and frees the
  // scratch level; also called for a list left open when decoding stops.
  static void OnClose(Frame& f) {
    HandOver(f);
    auto& scratch = *static_cast<std::vector<T>*>(f.target);
    auto& items = *static_cast<std::vector<T>*>(f.slot);
    --ListScratch<T>::OfThread().used;
    items.reserve(items.size() + scratch.size());
    std::move(scratch.begin(), scratch.end(), std::back_inserter(items));
    if (scratch.capacity() * sizeof(T) > kKeptScratchBytes) {
      std::vector<T>().swap(scratch);
    } else {
      scratch.clear();
    }
  }
  static constexpr FrameOps kOps{OnKey, OnScalar, OnOpen, OnPath, OnClose};
};

template <class T>
bool ReadList(Decoder& d, std::vector<T>& out, bool object) {
  if (object) return d.TypeError("array", true);
  out.clear();
  ListScratch<T>& pool = ListScratch<T>::OfThread();
  if (pool.used == pool.lists.size()) pool.lists.emplace_back();
  std::vector<T>& scratch = pool.lists[pool.used++];
  scratch.clear();
  Frame& f = d.Push(&ListOps<T>::kOps, &scratch);
  f.slot = &out;
  f.each = d.EachFor(&ListOps<T>::kOps);
  if (f.each != nullptr) (*f.each)(nullptr);  // a list begins
  return true;
}

template <class T>
bool ReadScalar(Decoder& d, std::vector<T>& out, const Scalar& s) {
  if (s.IsNull()) {
    out.clear();
    return true;
  }
  return d.TypeError("array", s);
}

template <class T>
bool ReadOpen(Decoder& d, std::vector<T>& out, bool object) {
  return ReadList(d, out, object);
}

template <class T>
bool ReadScalar(Decoder& d, NullableList<T>& out, const Scalar& s) {
  if (s.IsNull()) {
    out = NullableList<T>();
    return true;
  }
  return d.TypeError("array", s);
}

template <class T>
bool ReadOpen(Decoder& d, NullableList<T>& out, bool object) {
  out.SetGiven();
  return ReadList(d, static_cast<std::vector<T>&>(out), object);
}

// ---- Maps ----

template <class V>
struct MapOps {
  using Map = std::map<std::string, V>;
  static bool OnKey(Decoder& d, Frame& f, const std::string& key) {
    if (!d.Charge(sizeof(typename Map::value_type) + 48)) return false;
    auto [it, inserted] = static_cast<Map*>(f.target)->try_emplace(key);
    if (!inserted) it->second = V{};  // a repeated key: the last value wins
    f.slot = &it->second;
    f.key = key;
    return true;
  }
  static bool OnScalar(Decoder& d, Frame& f, const Scalar& s) {
    return ReadScalar(d, *static_cast<V*>(f.slot), s);
  }
  static bool OnOpen(Decoder& d, Frame& f, bool object) { return ReadOpen(d, *static_cast<V*>(f.slot), object); }
  static void OnPath(const Frame& f, std::string& out) {
    out += '.';
    out += f.key;
  }
  static constexpr FrameOps kOps{OnKey, OnScalar, OnOpen, OnPath, nullptr};
};

template <class V>
bool ReadMap(Decoder& d, std::map<std::string, V>& out, bool object) {
  if (!object) return d.TypeError("object", false);
  out.clear();
  d.Push(&MapOps<V>::kOps, &out);
  return true;
}

template <class V>
bool ReadScalar(Decoder& d, std::map<std::string, V>& out, const Scalar& s) {
  if (s.IsNull()) {
    out.clear();
    return true;
  }
  return d.TypeError("object", s);
}

template <class V>
bool ReadOpen(Decoder& d, std::map<std::string, V>& out, bool object) {
  return ReadMap(d, out, object);
}

template <class V>
bool ReadScalar(Decoder& d, NullableMap<V>& out, const Scalar& s) {
  if (s.IsNull()) {
    out = NullableMap<V>();
    return true;
  }
  return d.TypeError("object", s);
}

template <class V>
bool ReadOpen(Decoder& d, NullableMap<V>& out, bool object) {
  out.SetGiven();
  return ReadMap(d, static_cast<std::map<std::string, V>&>(out), object);
}

// ---- Records ----

// Reads the members of an object into a record: a member whose key names a
// field exactly wins over one that names it in another letter case; unknown
// members and null members are skipped.
template <class R>
struct RecordOps {
  static std::span<const FieldDef<R>> Fields(const Frame& f) {
    return {static_cast<const FieldDef<R>*>(f.fields), f.count};
  }
  static bool OnKey(Decoder&, Frame& f, const std::string& key) {
    const auto fields = Fields(f);
    int idx = FindExact(fields, key);
    f.fieldExact = idx >= 0;
    if (idx < 0) {
      idx = FindFolded(fields, key);
      if (idx >= 0 && (f.exact & (uint64_t{1} << idx)) != 0) idx = -1;
    }
    f.field = idx;
    if (idx >= 0) f.key = key;
    return true;
  }
  static void Mark(Frame& f) {
    if (f.fieldExact) f.exact |= uint64_t{1} << f.field;
  }
  static bool OnScalar(Decoder& d, Frame& f, const Scalar& s) {
    if (f.field < 0 || s.IsNull()) return true;
    Mark(f);
    return Fields(f)[static_cast<std::size_t>(f.field)].scalar(d, *static_cast<R*>(f.target), s);
  }
  static bool OnOpen(Decoder& d, Frame& f, bool object) {
    if (f.field < 0) {
      d.PushSkip();
      return true;
    }
    Mark(f);
    return Fields(f)[static_cast<std::size_t>(f.field)].open(d, *static_cast<R*>(f.target), object);
  }
  static void OnPath(const Frame& f, std::string& out) {
    out += '.';
    out += f.key;
  }
  static constexpr FrameOps kOps{OnKey, OnScalar, OnOpen, OnPath, nullptr};
};

template <class R>
bool ReadRecord(Decoder& d, R& out, bool object, std::span<const FieldDef<R>> fields) {
  if (!object) return d.TypeError("object", false);
  Frame& f = d.Push(&RecordOps<R>::kOps, &out);
  f.fields = fields.data();
  f.count = fields.size();
  return true;
}

// ---- Whole documents ----

// The document's single value.
template <class T>
struct RootOps {
  static bool OnKey(Decoder&, Frame&, const std::string&) { return true; }
  static bool OnScalar(Decoder& d, Frame& f, const Scalar& s) {
    return ReadScalar(d, *static_cast<T*>(f.target), s);
  }
  static bool OnOpen(Decoder& d, Frame& f, bool object) { return ReadOpen(d, *static_cast<T*>(f.target), object); }
  static void OnPath(const Frame&, std::string&) {}
  static constexpr FrameOps kOps{OnKey, OnScalar, OnOpen, OnPath, nullptr};
};

// Bytes of decoded storage allowed for a text of `size` bytes.
int64_t BudgetFor(std::size_t size);

// Parses `text` and feeds it to `d`; the parser's own result.
bool ParseInto(Decoder& d, std::string_view text, bool allowTrailing);
// The same from text in pieces; anything after the first value is not read.
// Each piece widens the decoder's budget as its bytes would (see BudgetFor).
bool ParseInto(Decoder& d, TextSource& source);
// Feeds an already parsed document to `d` (generic values are copied).
bool ReplayInto(Decoder& d, const JSON& doc);

// Decodes a whole text into a fresh record; never throws.
template <class T>
sdk::Status DecodeText(std::string_view text, T& out, bool allowTrailing, std::string_view name) {
  try {
    out = T{};
    Decoder d(BudgetFor(text.size()));
    d.Start(&RootOps<T>::kOps, &out);
    const bool parsed = ParseInto(d, text, allowTrailing);
    return d.Finish(parsed, name);
  } catch (const std::exception& e) {
    return sdk::Fail(e.what());
  }
}

template <class T>
sdk::Status DecodeStream(TextSource& source, T& out, std::string_view name,
                         const std::function<void(Decoder&)>& setUp = {}) {
  try {
    out = T{};
    Decoder d(BudgetFor(0));
    if (setUp) setUp(d);
    d.Start(&RootOps<T>::kOps, &out);
    const bool parsed = ParseInto(d, source);
    return d.Finish(parsed, name);
  } catch (const std::exception& e) {
    return sdk::Fail(e.what());
  }
}

// Decodes an already parsed document into a fresh record (generic values are
// copied); never throws.
template <class T>
sdk::Status DecodeDocument(const JSON& doc, T& out, std::string_view name) {
  try {
    out = T{};
    Decoder d(-1);
    d.Start(&RootOps<T>::kOps, &out);
    const bool parsed = ReplayInto(d, doc);
    return d.Finish(parsed, name);
  } catch (const std::exception& e) {
    return sdk::Fail(e.what());
  }
}

// ============================================================================
// Writing
// ============================================================================

// Where a Writer puts its text: the end of a string; nowhere, only counting
// the bytes (to size the string before the real pass); or a stream, through
// a buffer that the Writer hands on between values.
class Sink {
 public:
  Sink() = default;
  explicit Sink(std::string& out) : out_(&out) {}
  explicit Sink(std::ostream& stream) : out_(&buffer_), stream_(&stream) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void operator+=(char c) {
    if (out_ != nullptr) {
      out_->push_back(c);
    } else {
      ++count_;
    }
  }
  void append(const char* p, std::size_t n) {
    if (out_ != nullptr) {
      out_->append(p, n);
    } else {
      count_ += n;
    }
  }
  void operator+=(std::string_view s) { append(s.data(), s.size()); }
  void append(std::size_t n, char c) {
    if (out_ != nullptr) {
      out_->append(n, c);
    } else {
      count_ += n;
    }
  }
  std::size_t size() const { return out_ != nullptr ? out_->size() : count_; }
  // Drops what was written after the first n bytes (of what the buffer
  // holds, for a stream).
  void resize(std::size_t n) {
    if (out_ != nullptr) {
      out_->resize(n);
    } else {
      count_ = n;
    }
  }
  // For a stream: hands the buffer on once it holds enough, or with `all`
  // whatever it holds.
  void Flush(bool all) {
    if (stream_ == nullptr || buffer_.empty() || (!all && buffer_.size() < kFlushBytes)) return;
    stream_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushBytes = 256 * 1024;

  std::string* out_ = nullptr;
  std::size_t count_ = 0;
  std::string buffer_;
  std::ostream* stream_ = nullptr;
};

// Appends JSON text to a string: compact, or indented by `indent` blanks per
// level, in the layout of Dump. Texts and keys are escaped as Dump escapes
// them (<, > and & included; invalid UTF-8 replaced by U+FFFD).
class Writer {
 public:
  Writer(std::string& out, int indent) : out_(out), indent_(indent) {}
  // Writes nothing; Size tells how long the text would be.
  explicit Writer(int indent) : indent_(indent) {}
  // Writes to a stream as it goes, in the form of sdk::json::Dump: as above,
  // with U+2028 and U+2029 escaped too. Finish hands on the rest.
  Writer(std::ostream& out, int indent) : out_(out), indent_(indent), lineSeparators_(true) {}
  void Finish() { out_.Flush(true); }

  // Containers: Open, then for each element Item (and for objects a key),
  // then Close with the `first` flag that Item kept.
  void Open(char c) {
    out_ += c;
    ++level_;
  }
  void Item(bool& first) {
    out_.Flush(false);  // between values: nothing is to be taken back
    if (!first) out_ += ',';
    first = false;
    if (indent_ >= 0) NewLine();
  }
  void Close(bool first, char c) {
    --level_;
    if (!first && indent_ >= 0) NewLine();
    out_ += c;
  }
  // A key that needs no escaping (the keys of the record tables).
  void PlainKey(std::string_view key) {
    out_ += '"';
    out_ += key;
    out_ += indent_ >= 0 ? "\": " : "\":";
  }
  void Key(std::string_view key) {
    String(key);
    out_ += indent_ >= 0 ? ": " : ":";
  }

  void String(std::string_view s);
  void Bool(bool v) { out_ += v ? "true" : "false"; }
  void Null() { out_ += "null"; }
  void Int(int64_t v);
  void Generic(const JSON& v);  // objects with their keys sorted
  void Time(const models::Time& t);
  std::size_t Size() const { return out_.size(); }

 private:
  void NewLine() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(level_) * static_cast<std::size_t>(indent_), ' ');
  }
  // Strings with invalid UTF-8 and numbers with a fraction, through the
  // library's serializer (and the escapes of the form being written).
  void Fallback(const JSON& v);

  Sink out_;
  int indent_;
  bool lineSeparators_ = false;
  int level_ = 0;
  std::string scratch_;
};

inline void WriteValue(Writer& w, const std::string& v) { w.String(v); }
inline void WriteValue(Writer& w, bool v) { w.Bool(v); }
inline void WriteValue(Writer& w, int64_t v) { w.Int(v); }
inline void WriteValue(Writer& w, int32_t v) { w.Int(v); }
inline void WriteValue(Writer& w, const JSON& v) { w.Generic(v); }
inline void WriteValue(Writer& w, const Time& v) { w.Time(v); }

template <class T>
void WriteValue(Writer& w, const std::optional<T>& v) {
  if (v) {
    WriteValue(w, *v);
  } else {
    w.Null();
  }
}

template <class T>
void WriteValue(Writer& w, const Ref<T>& v) {
  if (v) {
    WriteValue(w, *v);
  } else {
    w.Null();
  }
}

template <class T>
void WriteValue(Writer& w, const std::vector<T>& v) {
  w.Open('[');
  bool first = true;
  for (const auto& item : v) {
    w.Item(first);
    WriteValue(w, item);
  }
  w.Close(first, ']');
}

template <class T>
void WriteValue(Writer& w, const NullableList<T>& v) {
  if (v.IsNull()) {
    w.Null();
  } else {
    WriteValue(w, static_cast<const std::vector<T>&>(v));
  }
}

// A std::map is already in ascending byte order of its keys.
template <class V>
void WriteValue(Writer& w, const std::map<std::string, V>& v) {
  w.Open('{');
  bool first = true;
  for (const auto& [key, value] : v) {
    w.Item(first);
    w.Key(key);
    WriteValue(w, value);
  }
  w.Close(first, '}');
}

template <class V>
void WriteValue(Writer& w, const NullableMap<V>& v) {
  if (v.IsNull()) {
    w.Null();
  } else {
    WriteValue(w, static_cast<const std::map<std::string, V>&>(v));
  }
}

template <class R>
void WriteRecord(Writer& w, const R& in, std::span<const FieldDef<R>> fields) {
  w.Open('{');
  bool first = true;
  for (const auto& f : fields) {
    if (f.empty != nullptr && f.empty(in)) continue;
    w.Item(first);
    w.PlainKey(f.key);
    f.write(w, in);
  }
  w.Close(first, '}');
}

// Reads back text that a Writer wrote, as a generic value (members in the
// order written); without limits of depth or size, as the text is our own.
JSON TextToJSON(std::string_view text);

// Writes one value as JSON text (see Dump for indent). A first pass measures
// the text, so that the string is allocated once at its final size: a large
// page is then neither copied while it grows nor held twice.
template <class T>
std::string EncodeText(const T& value, int indent) {
  Writer measure(indent);
  WriteValue(measure, value);
  std::string out;
  out.reserve(measure.Size());
  Writer w(out, indent);
  WriteValue(w, value);
  return out;
}

// Writes one value to a stream as it goes (see Writer).
template <class T>
void EncodeTo(std::ostream& out, const T& value, int indent) {
  Writer w(out, indent);
  WriteValue(w, value);
  w.Finish();
}

// ---- Emptiness, for fields left out when empty ----

inline bool IsEmpty(const std::string& v) { return v.empty(); }
inline bool IsEmpty(bool v) { return !v; }
inline bool IsEmpty(int64_t v) { return v == 0; }
inline bool IsEmpty(int32_t v) { return v == 0; }
inline bool IsEmpty(const JSON& v) { return v.is_null(); }
template <class T>
bool IsEmpty(const std::vector<T>& v) {
  return v.empty();
}
template <class K, class V>
bool IsEmpty(const std::map<K, V>& v) {
  return v.empty();
}
template <class T>
bool IsEmpty(const std::optional<T>& v) {
  return !v.has_value();
}
template <class T>
bool IsEmpty(const Ref<T>& v) {
  return !v;
}

}  // namespace kt::models::detail

#define KT_FIELD_READERS_(R, MEMBER)                                                                \
  [](::kt::models::detail::Decoder& d, R& r, const ::kt::models::detail::Scalar& s) {              \
    return ::kt::models::detail::ReadScalar(d, r.MEMBER, s);                                        \
  },                                                                                                \
      [](::kt::models::detail::Decoder& d, R& r, bool object) {                                     \
        return ::kt::models::detail::ReadOpen(d, r.MEMBER, object);                                 \
      }

#define KT_FIELD_WRITER_(R, MEMBER) \
  [](::kt::models::detail::Writer& w, const R& r) { ::kt::models::detail::WriteValue(w, r.MEMBER); }

// A field that is always written.
#define KT_FIELD(R, KEY, MEMBER) \
  ::kt::models::detail::FieldDef<R> { KEY, KT_FIELD_READERS_(R, MEMBER), nullptr, KT_FIELD_WRITER_(R, MEMBER) }

// A field that is left out when empty (empty text, list or map, false, 0, or
// an absent optional member or JSON value).
#define KT_FIELD_OMITEMPTY(R, KEY, MEMBER)                                                 \
  ::kt::models::detail::FieldDef<R> {                                                      \
    KEY, KT_FIELD_READERS_(R, MEMBER), [](const R& r) { return ::kt::models::detail::IsEmpty(r.MEMBER); }, \
        KT_FIELD_WRITER_(R, MEMBER)                                                        \
  }

// Defines the readers and writers of a record from its field table, and its
// public Decode, DecodeJSONText, ToJSON and EncodeJSONText. Used inside
// namespace kt::models.
#define KT_MODELS_DEFINE_RECORD(Type, Fields)                                                             \
  namespace detail {                                                                                      \
  static_assert(std::size(Fields) <= 64, "a record has at most 64 fields");                               \
  bool ReadScalar(Decoder& d, Type&, const Scalar& s) {                                                   \
    return s.IsNull() ? true : d.TypeError("object", s);                                                  \
  }                                                                                                       \
  bool ReadOpen(Decoder& d, Type& out, bool object) {                                                     \
    return ReadRecord(d, out, object, std::span<const FieldDef<Type>>(Fields));                          \
  }                                                                                                       \
  void WriteValue(Writer& w, const Type& in) { WriteRecord(w, in, std::span<const FieldDef<Type>>(Fields)); } \
  }                                                                                                       \
  sdk::Status Decode(JSON& doc, Type& out) { return detail::DecodeDocument(doc, out, #Type); }           \
  sdk::Status DecodeJSONText(std::string_view text, Type& out, bool allowTrailing) {                     \
    return detail::DecodeText(text, out, allowTrailing, #Type);                                           \
  }                                                                                                       \
  sdk::Status DecodeJSONStream(TextSource& source, Type& out) { return detail::DecodeStream(source, out, #Type); } \
  std::string EncodeJSONText(const Type& in, int indent) { return detail::EncodeText(in, indent); }       \
  void EncodeJSONTo(std::ostream& out, const Type& in, int indent) { detail::EncodeTo(out, in, indent); }  \
  JSON ToJSON(const Type& in) { return detail::TextToJSON(detail::EncodeText(in, -1)); }
