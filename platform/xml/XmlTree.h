// One libxml2 document tree and the nodes that belong to it but hang in no parent.
//
// Node handles point straight into the tree, so no node is freed while the tree lives: nodes taken
// out of the tree (removed, replaced, or dropped by a new text) are kept as floating nodes and freed
// with the tree. Children are linked by hand because libxml2's own linking merges adjacent text
// nodes and frees one of them.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <unordered_set>

namespace xmldom {

struct Tree {
    explicit Tree(xmlDocPtr document) : doc(document) {}
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Takes node out of its parent (if any) and keeps it until the tree is freed.
    void Float(xmlNodePtr node);
    // Remembers a node that was made for the tree but is in no parent yet.
    void Adopt(xmlNodePtr node) { floating.insert(node); }

    xmlDocPtr doc;
    std::unordered_set<xmlNodePtr> floating;
};

// Puts node into parent before ref (at the end when ref is null); node must be in no parent.
void LinkChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr ref);
// Appends an attribute that is in no element to element's attributes.
void LinkAttribute(xmlNodePtr element, xmlAttrPtr attr);
// Replaces all children of node by one text node holding utf8 (none when empty).
void ReplaceChildrenByText(Tree& tree, xmlNodePtr node, const std::string& utf8);

// Text, CDATA, comments and processing instructions hold their content themselves.
bool HoldsOwnContent(const xmlNode* node);
// The XML declaration kept as the document's first node (a processing instruction named "xml").
bool IsXmlDeclaration(const xmlNode* node);
xmlNodePtr FirstElementChild(xmlNodePtr parent);
// The children of a node; those of an entity reference are the nodes of its entity.
xmlNodePtr FirstChildOf(const xmlNode* node);
xmlNodePtr LastChildOf(const xmlNode* node);

// Whether xml:space="preserve" is in force at node.
bool XmlSpacePreserved(const xmlNode* node);
// Drops the white-space-only text nodes below parent that xml:space does not preserve. Only for a
// tree just parsed: the nodes are freed.
void StripBlankText(xmlNodePtr parent, bool preserve);
// The text and CDATA below node in document order, through entity references; with trim the leading
// and trailing blanks of the text are cut (CDATA keeps its own).
std::string SubtreeText(const xmlNode* node, bool trim);

// The qualified name of an element or attribute.
std::string QualifiedName(const xmlNode* node);
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualifiedName);

// One node written as XML in the given encoding (characters it lacks as character references);
// an attribute as name="value". Throws std::runtime_error when the encoding is unknown.
std::string SerializeNode(xmlNodePtr node, const char* encoding);

} // namespace xmldom
