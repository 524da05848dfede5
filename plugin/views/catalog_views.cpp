/*
 * Turns catalogs, offerings, kinds and versions into table output, either as flat rows or as a
 * tree drawn into a single cell. The Make functions build the nodes from the outer level inwards,
 * handing down the catalog ID and one label cache, and the public Node functions run them with a
 * cache of their own. AddTree then renders the nodes into a string and adds it to the caller's
 * table. CatalogTree does the same in steps, keeping finished nodes until Print. Text from the
 * service goes through Shown before it reaches a cell.
 */
#include "plugin/views/catalog_views.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <optional>
#include <unordered_map>

#include "plugin/i18n/i18n.h"
#include "sdk/terminal/escape.h"

namespace kt::views {

using i18n::T;

namespace {

// Text of the service as a cell shows it: control characters, colour
// sequences included, become visible escapes (line feeds still split lines).
std::string Shown(const std::string& text) { return sdk::terminal::EscapeControls(text); }

// Version rows fill all four columns in this order; the outer levels fill only the first one or
// two.
std::vector<std::string> TreeHeaders() { return {T("Name"), T("ID"), T("Current State"), T("Version Locator")}; }

// Renders a tree into a buffer and adds it to the caller's table as one cell.
template <class Fill>
void AddTree(sdk::terminal::Table& table, Fill&& fill) {
  std::string text;
  // The tree prints through the stream and the writer into the text, so the text may be moved out
  // only after Print.
  StringWriter writer(text);
  std::ostream buffer(&writer);
  TreeTable tree(buffer, TreeHeaders());
  fill(tree);
  tree.Print();
  std::vector<std::string> cell;
  cell.push_back(std::move(text));  // a list in braces would copy the whole rendering
  table.Add(std::move(cell));
}

}  // namespace

std::string FormatTime(const models::Time& t) {
  const auto c = t.Local();
  std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute,
                                c.second);
  if (c.nanos != 0) {
    // Padding to nine digits keeps leading zeros: 5000000 nanoseconds become "005000000" and then
    // "005".
    std::string frac = fmt::format("{:09}", c.nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  const int32_t offset = t.OffsetSeconds();
  // The sign is taken apart first, so the division works on a positive number: -12600 seconds give
  // 210 minutes and "-0330". Seconds beyond a whole minute are dropped.
  const int32_t minutes = (offset < 0 ? -offset : offset) / 60;
  const std::string zone = fmt::format("{}{:02}{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  // A time that arrived in UTC carries that zone's name; other offsets have none.
  return out + " " + zone + " " + (offset == 0 ? std::string("UTC") : zone);
}

// Changes only the first character of a word and keeps the case of the rest.
std::string TitleCase(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool wordStart = true;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // invalid byte: keep it as is
      out += static_cast<char>(*p);
      ++p;
      --left;
      // The character after an invalid byte counts as the start of a word.
      wordStart = true;
      continue;
    }
    utf8proc_int32_t shown = wordStart ? utf8proc_totitle(cp) : cp;
    utf8proc_uint8_t buf[4];
    out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(utf8proc_encode_char(shown, buf)));
    if (cp < 0x80) {
      // Digits and underscores belong to a word, other ASCII characters end it: "a_b" becomes
      // "A_b", but "a-b" becomes "A-B".
      wordStart = !(std::isalnum(cp) || cp == '_');
    } else {
      // Beyond ASCII only white space separates words.
      const auto cat = utf8proc_category(cp);
      wordStart = cat == UTF8PROC_CATEGORY_ZS || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
    }
    // Advances by the bytes read, not written, since the title-case form may differ in length.
    p += n;
    left -= n;
  }
  return out;
}

// Unknown states are title-cased before they are escaped, so that TitleCase sees the raw text and
// not the escapes.
std::string StateLabel(const std::string& current) {
  if (current == "zolt-published") return T("Published to Zolters");
  if (current == "public-published") return T("Published to public");
  if (current == "account-published") return T("Published to account");
  return Shown(TitleCase(current));
}

// An unknown kind gives an empty label; its row and the versions below it are still added to the
// tree.
std::string KindLabel(const std::string& targetKind) {
  if (targetKind == "kbx") return T("Kubernetes");
  if (targetKind == "ocx") return T("OpenShift");
  return {};
}

namespace {

// The fixed labels of one tree, made once per tree rather than once per row:
// thousands of versions share a handful of states and two kinds.
class Labels {
 public:
  std::string State(const std::string& current) {
    if (auto it = states_.find(current); it != states_.end()) return it->second;
    std::string label = StateLabel(current);
    // Once the table is full, or for a long state, the label is still made but not kept.
    if (states_.size() < kMaxStates && current.size() <= kMaxStateBytes) states_.emplace(current, label);
    return label;
  }

  std::string Kind(const std::string& targetKind) {
    if (targetKind == "kbx") return Made(kubernetes_, targetKind);
    if (targetKind == "ocx") return Made(openShift_, targetKind);
    return {};
  }

 private:
  // Every text a service sends could be a state of its own, and a long one:
  // the table keeps a few short ones.
  static constexpr std::size_t kMaxStates = 64;
  static constexpr std::size_t kMaxStateBytes = 64;

  // A filled slot is returned without looking at the kind again, so each slot must serve one kind
  // only.
  static const std::string& Made(std::optional<std::string>& slot, const std::string& targetKind) {
    if (!slot) slot = KindLabel(targetKind);
    return *slot;
  }

  std::unordered_map<std::string, std::string> states_;
  std::optional<std::string> kubernetes_, openShift_;
};

// The nodes' cells are moved in one by one: a list in braces would copy each.
std::vector<std::string> Cells(std::initializer_list<std::string*> texts) {
  // The strings pointed to are left moved from; callers must not rely on their text afterwards.
  std::vector<std::string> cells;
  cells.reserve(texts.size());
  for (std::string* t : texts) cells.push_back(std::move(*t));
  return cells;
}

Node MakeVersionNode(const models::Version& version, const std::string& catalogID, Labels& labels) {
  // The empty second cell keeps the state under its own header. The locator is joined from the two
  // IDs: "c1" and "v2" give "c1.v2".
  std::string shown = Shown(version.Version), empty, state = labels.State(version.State.Current),
              locator = Shown(catalogID + "." + version.ID);
  return Node{Cells({&shown, &empty, &state, &locator}), {}};
}

Node MakeKindNode(const models::Kind& kind, const std::string& catalogID, Labels& labels) {
  std::string label = labels.Kind(kind.TargetKind);
  Node node{Cells({&label}), {}};
  node.Children.reserve(kind.Versions.size());
  for (const auto& v : kind.Versions) node.Children.push_back(MakeVersionNode(v, catalogID, labels));
  return node;
}

Node MakeOfferingNode(const models::Offering& offering, Labels& labels) {
  std::string label = Shown(offering.Label), id = Shown(offering.ID);
  Node node{Cells({&label, &id}), {}};
  node.Children.reserve(offering.Kinds.size());
  // The catalog ID for the version locators comes from the offering itself, not from the catalog
  // node above it.
  for (const auto& k : offering.Kinds) node.Children.push_back(MakeKindNode(k, offering.CatalogID, labels));
  return node;
}

Node MakeCatalogNode(const models::Catalog& catalog, Labels& labels) {
  std::string label = Shown(catalog.Label);
  Node node{Cells({&label}), {}};
  node.Children.reserve(catalog.Offerings.size());
  for (const auto& o : catalog.Offerings) node.Children.push_back(MakeOfferingNode(o, labels));
  return node;
}

}  // namespace

Node VersionNode(const models::Version& version, const std::string& catalogID) {
  Labels labels;
  return MakeVersionNode(version, catalogID, labels);
}

Node KindNode(const models::Kind& kind, const std::string& catalogID) {
  Labels labels;
  return MakeKindNode(kind, catalogID, labels);
}

Node OfferingNode(const models::Offering& offering) {
  Labels labels;
  return MakeOfferingNode(offering, labels);
}

Node CatalogNode(const models::Catalog& catalog) {
  Labels labels;
  return MakeCatalogNode(catalog, labels);
}

void PrintCatalogs(sdk::terminal::Table& table, const std::vector<models::Catalog>& catalogs) {
  if (catalogs.empty()) {
    const std::string empty;
    table.Add({T("Results"), T("No Results"), T(empty)});
    return;
  }
  for (const auto& c : catalogs) {
    // The placeholder for a missing description is shown as an empty cell.
    table.Add({Shown(c.Label), Shown(c.ID),
               c.ShortDescription == kEmptyDescription ? std::string() : Shown(c.ShortDescription),
               FormatTime(c.Updated)});
  }
  table.Add({""});
}

void PrintCatalogsWithOfferings(sdk::terminal::Table& table, const std::vector<models::Catalog>& catalogs) {
  if (catalogs.empty()) {
    table.Add({T("Results"), T("No Results")});
    return;
  }
  // Declared outside the callback so that all catalogs share one cache.
  Labels labels;
  AddTree(table, [&](TreeTable& tree) {
    for (const auto& c : catalogs) tree.Add(MakeCatalogNode(c, labels));
  });
}

// Holds built nodes rather than offerings, so an offering need not outlive its Add.
struct CatalogTree::Parts {
  std::string label;
  Labels labels;
  std::vector<Node> offerings;
};

CatalogTree::CatalogTree(const std::string& catalogLabel) : parts_(std::make_unique<Parts>()) {
  parts_->label = Shown(catalogLabel);
}

// Defined here because the unique_ptr needs the complete Parts to delete it.
CatalogTree::~CatalogTree() = default;

void CatalogTree::Add(const models::Offering& offering) {
  parts_->offerings.push_back(MakeOfferingNode(offering, parts_->labels));
}

// The catalog label and the cached labels stay for the offerings added next.
void CatalogTree::Clear() { parts_->offerings.clear(); }

void CatalogTree::Print(sdk::terminal::Table& table) {
  Node node{Cells({&parts_->label}), std::move(parts_->offerings)};
  parts_->offerings.clear();
  // Moving the node is allowed because AddTree calls the callback exactly once.
  AddTree(table, [&](TreeTable& tree) { tree.Add(std::move(node)); });
}

// Unlike the catalog views, an empty page gets no "No Results" row; the tree is rendered without
// nodes.
void PrintOfferings(sdk::terminal::Table& table, const models::Offerings& page) {
  Labels labels;
  AddTree(table, [&](TreeTable& tree) {
    for (const auto& o : page.Resources) tree.Add(MakeOfferingNode(o, labels));
  });
}

void PrintOffering(sdk::terminal::Table& table, const models::Offering& offering) {
  AddTree(table, [&](TreeTable& tree) { tree.Add(OfferingNode(offering)); });
}

}  // namespace kt::views
