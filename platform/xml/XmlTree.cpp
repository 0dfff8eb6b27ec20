#include "platform/xml/XmlTree.h"

#include <libxml/xmlsave.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace xmldom {

Tree::~Tree()
{
    // Free only the tops of detached subtrees: a floating node that was later put under another
    // floating node goes with that one, and one put back into the document goes with the document.
    std::vector<xmlNodePtr> tops;
    for (xmlNodePtr node : floating)
        if (node->parent == nullptr)
            tops.push_back(node);
    for (xmlNodePtr node : tops)
        xmlFreeNode(node);
    xmlFreeDoc(doc);
}

void Tree::Float(xmlNodePtr node)
{
    xmlUnlinkNode(node);
    floating.insert(node);
}

void LinkChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr ref)
{
    node->parent = parent;
    if (ref == nullptr) {
        node->prev = parent->last;
        node->next = nullptr;
        if (parent->last)
            parent->last->next = node;
        else
            parent->children = node;
        parent->last = node;
        return;
    }
    node->next = ref;
    node->prev = ref->prev;
    if (ref->prev)
        ref->prev->next = node;
    else
        parent->children = node;
    ref->prev = node;
}

void LinkAttribute(xmlNodePtr element, xmlAttrPtr attr)
{
    attr->parent = element;
    attr->next = nullptr;
    attr->prev = nullptr;
    if (element->properties == nullptr) {
        element->properties = attr;
        return;
    }
    xmlAttrPtr last = element->properties;
    while (last->next)
        last = last->next;
    last->next = attr;
    attr->prev = last;
}

void ReplaceChildrenByText(Tree& tree, xmlNodePtr node, const std::string& utf8)
{
    while (node->children)
        tree.Float(node->children);
    if (utf8.empty())
        return;
    xmlNodePtr text = xmlNewDocTextLen(tree.doc, reinterpret_cast<const xmlChar*>(utf8.data()),
                                       static_cast<int>(utf8.size()));
    if (!text)
        throw std::bad_alloc();
    LinkChild(node, text, nullptr);
}

std::string QualifiedName(const xmlNode* node)
{
    std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
    if (node->ns && node->ns->prefix)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualifiedName)
{
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(attr)) == qualifiedName)
            return attr;
    return nullptr;
}

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

const char* C(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The xml:space attribute of one element: true for "preserve", false for "default".
std::optional<bool> OwnXmlSpace(const xmlNode* element)
{
    xmlChar* space = xmlGetNsProp(element, BAD_CAST "space", XML_XML_NAMESPACE);
    if (!space)
        return std::nullopt;
    const std::string value = C(space);
    xmlFree(space);
    if (value == "preserve")
        return true;
    if (value == "default")
        return false;
    return std::nullopt;
}

struct TextPiece {
    std::string_view text;
    bool cdata;
};

std::vector<TextPiece> CollectText(const xmlNode* node)
{
    std::vector<TextPiece> pieces;
    std::vector<const xmlNode*> resume;
    const xmlNode* cur = node->children;
    while (cur || !resume.empty()) {
        if (!cur) {
            cur = resume.back();
            resume.pop_back();
            continue;
        }
        const xmlNode* next = cur->next;
        const xmlNode* down = nullptr;
        if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE)
            pieces.push_back({C(cur->content), cur->type == XML_CDATA_SECTION_NODE});
        else if (cur->type == XML_ELEMENT_NODE)
            down = cur->children;
        else if (cur->type == XML_ENTITY_REF_NODE)
            down = FirstChildOf(cur);
        if (down) {
            resume.push_back(next);
            next = down;
        }
        cur = next;
    }
    return pieces;
}

template <typename It>
void TrimPieces(It begin, It end, bool front)
{
    for (It it = begin; it != end; ++it) {
        if (it->cdata)
            return;
        std::string_view& text = it->text;
        if (front) {
            const size_t start = text.find_first_not_of(kBlanks);
            text.remove_prefix(start == std::string_view::npos ? text.size() : start);
        } else {
            const size_t last = text.find_last_not_of(kBlanks);
            text.remove_suffix(last == std::string_view::npos ? text.size() : text.size() - last - 1);
        }
        if (!text.empty())
            return;
    }
}

struct BufferDeleter {
    void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
};

} // namespace

bool HoldsOwnContent(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
           node->type == XML_PI_NODE;
}

bool IsXmlDeclaration(const xmlNode* node)
{
    return node->type == XML_PI_NODE && xmlStrcmp(node->name, BAD_CAST "xml") == 0;
}

xmlNodePtr FirstElementChild(xmlNodePtr parent)
{
    for (xmlNodePtr child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return child;
    return nullptr;
}

namespace {

// libxml2 hangs the entity declaration itself under a reference.
const xmlNode* EntityOf(const xmlNode* node)
{
    if (node->type == XML_ENTITY_REF_NODE && node->children && node->children->type == XML_ENTITY_DECL)
        return node->children;
    return nullptr;
}

} // namespace

xmlNodePtr FirstChildOf(const xmlNode* node)
{
    const xmlNode* entity = EntityOf(node);
    return entity ? entity->children : node->children;
}

xmlNodePtr LastChildOf(const xmlNode* node)
{
    const xmlNode* entity = EntityOf(node);
    return entity ? entity->last : node->last;
}

bool XmlSpacePreserved(const xmlNode* node)
{
    for (; node; node = node->parent)
        if (node->type == XML_ELEMENT_NODE)
            if (const auto preserve = OwnXmlSpace(node))
                return *preserve;
    return false;
}

void StripBlankText(xmlNodePtr parent, bool preserve)
{
    for (xmlNodePtr child = parent->children; child;) {
        xmlNodePtr next = child->next;
        if (child->type == XML_TEXT_NODE && !preserve &&
            std::string_view(C(child->content)).find_first_not_of(kBlanks) == std::string_view::npos) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            StripBlankText(child, OwnXmlSpace(child).value_or(preserve));
        }
        child = next;
    }
}

std::string SubtreeText(const xmlNode* node, bool trim)
{
    std::vector<TextPiece> pieces = CollectText(node);
    if (trim) {
        TrimPieces(pieces.begin(), pieces.end(), true);
        TrimPieces(pieces.rbegin(), pieces.rend(), false);
    }
    std::string out;
    for (const auto& piece : pieces)
        out += piece.text;
    return out;
}

std::string SerializeNode(xmlNodePtr node, const char* encoding)
{
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    if (!buffer)
        throw std::bad_alloc();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), encoding, XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save)
        throw std::runtime_error(std::string("unknown encoding ") + encoding);
    xmlSaveTree(save, node);
    xmlSaveClose(save);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                    static_cast<size_t>(xmlBufferLength(buffer.get())));
    // An attribute is written as it stands inside its element's tag, after a blank.
    if (node->type == XML_ATTRIBUTE_NODE && !out.empty() && out[0] == ' ')
        out.erase(0, 1);
    return out;
}

} // namespace xmldom
