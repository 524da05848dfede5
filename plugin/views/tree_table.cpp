#include "plugin/views/tree_table.h"

#include <utility>

namespace kt::views {

namespace {

// Each connector followed by two spaces, the last one by two underscores.
std::string Indent(const std::vector<std::string>& prefix) {
  std::string indent;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    indent += prefix[i];
    indent += i + 1 == prefix.size() ? "__" : "  ";
  }
  return indent;
}

}  // namespace

TreeTable::TreeTable(std::ostream& writer, std::vector<std::string> headers)
    : t_(sdk::terminal::NewTable(writer, std::move(headers))) {}

void TreeTable::Add(Node node) { nodes_.push_back(std::move(node)); }

void TreeTable::Print() {
  std::vector<std::string> prefix;
  const std::string indent;
  for (std::size_t i = 0; i < nodes_.size(); ++i) printNode(nodes_[i], prefix, indent, i + 1 == nodes_.size());
  nodes_.clear();
  t_->Print();
}

// `prefix` holds the connector of each level above the node, as it was when
// the call returns; `indent` is the text those connectors make, the same for
// all children of one node. The node's texts move into the row.
void TreeTable::printNode(Node& node, std::vector<std::string>& prefix, const std::string& indent, bool last) {
  if (node.Data.empty()) {
    t_->Add({indent});
  } else {
    node.Data[0].insert(0, indent);
    t_->Add(std::move(node.Data));
  }
  if (node.Children.empty()) return;
  const bool blankAbove = last && !prefix.empty();
  std::string above;
  if (blankAbove) {
    above = std::move(prefix.back());
    prefix.back().assign(1, ' ');
  }
  prefix.emplace_back("|");
  const std::string childIndent = Indent(prefix);
  for (std::size_t i = 0; i < node.Children.size(); ++i)
    printNode(node.Children[i], prefix, childIndent, i + 1 == node.Children.size());
  prefix.pop_back();
  if (blankAbove) prefix.back() = std::move(above);
}

}  // namespace kt::views
