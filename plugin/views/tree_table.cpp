#include "plugin/views/tree_table.h"

namespace kt::views {

TreeTable::TreeTable(std::ostream& writer, std::vector<std::string> headers)
    : t_(sdk::terminal::NewTable(writer, std::move(headers))) {}

void TreeTable::Add(Node node) { nodes_.push_back(std::move(node)); }

void TreeTable::Print() {
  for (std::size_t i = 0; i < nodes_.size(); ++i) printNode(nodes_[i], {}, i + 1 == nodes_.size());
  t_->Print();
}

void TreeTable::printNode(const Node& node, std::vector<std::string> prefix, bool last) {
  std::string indent;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    indent += prefix[i];
    indent += i + 1 == prefix.size() ? "__" : "  ";
  }
  if (node.Data.empty()) {
    t_->Add({indent});
  } else {
    std::vector<std::string> row = node.Data;
    row[0] = indent + row[0];
    t_->Add(row);
  }
  const bool hadPrefix = !prefix.empty();
  prefix.push_back("|");
  if (last && hadPrefix) prefix[prefix.size() - 2].assign(1, ' ');
  for (std::size_t i = 0; i < node.Children.size(); ++i)
    printNode(node.Children[i], prefix, i + 1 == node.Children.size());
}

}  // namespace kt::views
