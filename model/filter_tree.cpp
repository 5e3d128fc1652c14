// Turning a filter's rows into its restriction tree. The rows are first
// written as a token text ("![1]&([2]|[3])"); groups in parentheses are then
// reduced innermost first, each by resolving NOTs, then AND runs, then OR
// runs, every built node standing in the text as a tree token "<k>". AND
// therefore binds tighter than OR.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/filter.h"

namespace {

class TreeBuilder {
public:
    explicit TreeBuilder(const CFilter& filter) : m_filter(filter) {}
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    ~TreeBuilder() {
        for (size_t i = 0; i < m_trees.size(); ++i) {
            if (!m_adopted[i]) delete m_trees[i];
        }
    }

    // The root for the token text; none when the text names no row or tree.
    CRestriction* Build(std::string text) {
        Reduce(text);
        // An opening parenthesis without partner is ignored like any other.
        size_t at = text.find_first_not_of('(');
        if (at == std::string::npos) return nullptr;
        if (text[at] == '[') return CopyOfRow(Number(text, at + 1));
        if (text[at] == '<') return Adopt(Number(text, at + 1));
        return nullptr;
    }

private:
    static int32_t Number(const std::string& text, size_t at) {
        return at < text.size() ? std::atoi(text.c_str() + at) : 0;
    }

    static std::string Token(size_t index) { return "<" + std::to_string(index) + ">"; }

    CRestriction* CopyOfRow(int32_t index) const {
        const FilterRow* row = m_filter.GetRow(index);
        return row != nullptr && row->m_restriction != nullptr ? row->m_restriction->Clone() : nullptr;
    }

    // The built tree k (1-based), now owned by whoever asked; none when unknown.
    CRestriction* Adopt(int32_t index) {
        if (index < 1 || static_cast<size_t>(index) > m_trees.size() || m_adopted[index - 1]) return nullptr;
        m_adopted[index - 1] = true;
        return m_trees[index - 1];
    }

    CRestriction* Tree(int32_t index) const {
        if (index < 1 || static_cast<size_t>(index) > m_trees.size()) return nullptr;
        return m_trees[index - 1];
    }

    // Keeps the node and returns its tree token.
    std::string Keep(CRestriction* node) {
        m_trees.push_back(node);
        m_adopted.push_back(false);
        return Token(m_trees.size());
    }

    void Reduce(std::string& text) {
        for (;;) {
            const size_t close = text.find(')');
            if (close == std::string::npos) break;
            const size_t open = close == 0 ? std::string::npos : text.rfind('(', close - 1);
            if (open == std::string::npos) break;
            std::string inner = text.substr(open + 1, close - open - 1);
            if (!inner.empty()) {
                ResolveNots(inner);
                BuildGroups(inner, '&');
                BuildGroups(inner, '|');
            }
            text = text.substr(0, open) + inner + text.substr(close + 1);
        }
        ResolveNots(text);
        BuildGroups(text, '&');
        BuildGroups(text, '|');
    }

    void ResolveNots(std::string& text) {
        size_t at = 0;
        while ((at = text.find('!', at)) != std::string::npos) {
            const char next = at + 1 < text.size() ? text[at + 1] : '\0';
            const size_t end =
                next == '[' ? text.find(']', at) : (next == '<' ? text.find('>', at) : std::string::npos);
            if (end == std::string::npos) {
                // Only a negated row whose "(" has no partner gets here.
                text.erase(at);
                break;
            }
            const int32_t index = Number(text, at + 2);
            if (next == '[') {
                auto* node = new CComplexRestriction();
                node->m_not = 1;
                node->AddChild(CopyOfRow(index));
                const std::string token = Keep(node);
                text.replace(at, end - at + 1, token);
                at += token.size();
            } else {
                if (CRestriction* tree = Tree(index)) tree->m_not = 1;
                text.erase(at, 1);
            }
        }
    }

    // Replaces each run of operands joined by the operator with one AND or
    // OR node holding every row and tree token of the run.
    void BuildGroups(std::string& text, char op) {
        const char other = op == '&' ? '|' : '&';
        size_t at = 0;
        while ((at = text.find(op)) != std::string::npos) {
            const size_t before = at == 0 ? std::string::npos : text.find_last_of("&|", at - 1);
            const size_t start = before == std::string::npos ? 0 : before + 1;
            size_t end = text.find(other, at + 1);
            if (end == std::string::npos) end = text.size();
            CComplexRestriction* node =
                op == '&' ? static_cast<CComplexRestriction*>(new CAndRestriction()) : new COrRestriction();
            for (size_t i = start; i < end; ++i) {
                if (text[i] == '[') node->AddChild(CopyOfRow(Number(text, i + 1)));
                if (text[i] == '<') node->AddChild(Adopt(Number(text, i + 1)));
            }
            text.replace(start, end - start, Keep(node));
        }
    }

    const CFilter& m_filter;
    std::vector<CRestriction*> m_trees;
    std::vector<bool> m_adopted;
};

}  // namespace

std::string CFilter::BuildTokenText() const {
    std::string text;
    const int32_t count = GetRowCount();
    for (int32_t i = 1; i <= count; ++i) {
        const FilterRow* row = GetRow(i);
        if (row->m_not != 0) text += '!';
        text.append(static_cast<size_t>(row->m_openCount > 0 ? row->m_openCount : 0), '(');
        text += "[" + std::to_string(i) + "]";
        text.append(static_cast<size_t>(row->m_closeCount > 0 ? row->m_closeCount : 0), ')');
        if (i != count) text += row->m_connector == kConnectorOr ? '|' : '&';
    }
    return text;
}

bool CFilter::BuildRestrictionTree(bool rebuild) {
    if (m_tree == nullptr || rebuild) {
        DeleteTree();
        for (int32_t i = 1; i <= GetRowCount(); ++i) {
            // A row without restriction cannot become a leaf, and a tree
            // without it would select more than the filter says.
            if (GetRow(i)->m_restriction == nullptr) {
                m_treeUsable = false;
                return false;
            }
        }
        TreeBuilder builder(*this);
        m_tree = builder.Build(BuildTokenText());
    }
    m_treeUsable = m_tree == nullptr || m_tree->PrepareForMatching();
    return m_treeUsable;
}
