/*
 * Provides an automation-style XML DOM on top of libxml2, converting text between the program's
 * code page and UTF-8 at the boundary. A document owns a shared tree, and a node handle pairs a
 * raw libxml2 pointer with shared references to that tree and its document, so the handle keeps
 * both alive. Loading parses bytes into a fresh tree and swaps it in; a failed parse swaps in an
 * empty tree and fills the parse error instead, and handles taken earlier stay on the old tree.
 * Edits check their arguments first and then link, unlink or float nodes within one tree. Misuse
 * raises EOleError, while a malformed or unreadable document makes the load return false.
 */
#include "platform/xml/MSXML.h"

#include "platform/rtl/PathMap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/xml/XmlEncoding.h"
#include "platform/xml/XmlTree.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

using xmldom::HoldsOwnContent;
using xmldom::IsXmlDeclaration;
using xmldom::Tree;

namespace {

// The automation DOM's codes: a resource that cannot be found, and the range of parse errors.
constexpr Integer kObjectNotFound = static_cast<Integer>(0x800C0006u);
// A libxml2 error code is added to this base; XML_ERR_DOCUMENT_EMPTY, which is 4, becomes
// 0xC00CE004.
constexpr Cardinal kParseErrorBase = 0xC00CE000u;
// 256 shifted left by 20 is 268,435,456 bytes. A larger file is refused before any memory is
// reserved for it.
constexpr std::streamsize kMaxFileSize = std::streamsize(256) << 20;
// The budget of one evaluation: ThreadXPathContext sets the operation count back to zero each
// time, so a costly expression ends in an error instead of running on.
constexpr unsigned long kXPathOperationLimit = 50'000'000;
// Counted in bytes of UTF-8, not characters; it bounds the source line copied into a parse error,
// since a document may be one huge line.
constexpr size_t kMaxSourceLine = 1000;

// The pointer borrows the string's buffer, so the string must outlive the call it is passed to. A
// temporary lasts until the end of the full expression, which is enough where libxml2 copies the
// text.
const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
// Many libxml2 fields are null when empty, and building a std::string from null is undefined, so
// null becomes "".
const char* C(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

[[noreturn]] void Raise(const AnsiString& message) { throw EOleError(message); }

std::string Utf8(const AnsiString& text) { return AnsiToUtf8(text); }
AnsiString Ansi(std::string_view utf8) { return Utf8ToAnsi(utf8); }

// Text that is to become part of the tree: control characters would make the document unreadable.
std::string TextUtf8(const AnsiString& text)
{
    std::string utf8 = Utf8(text);
    if (xmldom::HasForbiddenControlCharacter(utf8))
        Raise("The text contains a character that is not allowed in XML.");
    return utf8;
}

// Validation runs on the UTF-8 form because libxml2 reads names in that encoding. The 0 forbids
// surrounding blanks, so " a" is refused, while a prefixed name such as "a:b" passes.
std::string NameUtf8(const AnsiString& name)
{
    std::string utf8 = Utf8(name);
    if (utf8.empty() || xmlValidateName(X(utf8), 0) != 0)
        Raise("\"" + name + "\" is not a valid XML name.");
    return utf8;
}

// Takes ownership of a string libxml2 allocated: it is copied and then released with xmlFree, the
// library's own deallocator. Null gives an empty string. Never pass a pointer that still belongs
// to a node, such as node->content.
std::string OwnedString(xmlChar* text)
{
    std::string out = C(text);
    xmlFree(text);
    return out;
}

// A null input tells libxml2 that the entity could not be loaded, so the parser has nothing to
// read from outside.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }
void IgnoreStructuredError(void*, xmlErrorPtr) {}
void IgnoreGenericError(void*, const char*, ...) {}

// The documents never read outside data: no external entity or DTD is ever fetched, in the whole process.
void InitLibrary()
{
    // Each XmlDocument constructor comes through here, possibly on several threads at once;
    // call_once makes the later ones wait until the loader is installed.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
    });
}

// The first error a parse reports; the later ones follow from it.
struct FirstError {
    bool found = false;
    int code = 0;
    std::string message;
    int line = 0;
    int column = 0;
};

// Has the signature of a libxml2 structured error handler; context is the FirstError given to
// QuietErrors, or null when the caller only wants silence. Warnings rank below XML_ERR_ERROR and
// are passed over, so they cannot take the place of the real error.
void RecordFirstError(void* context, xmlErrorPtr error)
{
    auto* first = static_cast<FirstError*>(context);
    if (!first || !error || first->found || error->level < XML_ERR_ERROR)
        return;
    first->found = true;
    first->code = error->code;
    // The error record belongs to libxml2 and is reused, so its text is copied rather than kept as
    // a pointer.
    first->message = error->message ? error->message : "";
    first->line = error->line;
    // For parser errors libxml2 puts the column in int2.
    first->column = error->int2;
}

// libxml2 reports to stderr unless told otherwise; the DOM reports through parseError and exceptions.
class QuietErrors {
public:
    // The current handlers are saved in the initialiser list, before the body replaces them. The
    // destructor puts them back, so scopes may nest but must end in reverse order. A FirstError
    // passed in must outlive this object, which is why it is declared first.
    explicit QuietErrors(FirstError* first = nullptr)
        : m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext),
          m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(first, RecordFirstError);
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    }
    ~QuietErrors()
    {
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
    }
    // A copy would restore the saved handlers a second time, possibly after another scope had
    // installed its own.
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
};

xmlDocPtr NewEmptyDoc()
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc)
        throw std::bad_alloc();
    return doc;
}

DOMNodeType TypeOf(const xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
    }
}

// Nodes inside an entity or a DTD are shared with their declaration and stay as they are.
void CheckWritable(const xmlNode* node)
{
    // The walk starts at the node itself and goes up to the top, so a text deep inside an entity
    // reference is refused as well as the reference itself.
    for (const xmlNode* p = node; p; p = p->parent)
        if (p->type == XML_ENTITY_REF_NODE || p->type == XML_ENTITY_DECL || p->type == XML_DTD_NODE)
            Raise("This node is read-only.");
}

void CheckElement(const xmlNode* node)
{
    if (node->type != XML_ELEMENT_NODE)
        Raise("The node is not an element.");
}

// Whether child may be put under parent; replaced is the child it will take the place of, if any.
void CheckInsertable(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replaced)
{
    // A document takes elements, comments and processing instructions but no text, and an element
    // takes text too. Attributes fall to the default case, because they are linked through
    // setAttribute or setNamedItem.
    const bool toDocument = parent->type == XML_DOCUMENT_NODE;
    if (parent->type != XML_ELEMENT_NODE && !toDocument)
        Raise("This node cannot have child nodes.");
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
        if (toDocument)
            Raise("Text cannot be put at the top level of a document.");
        break;
    default: Raise("A node of this type cannot be inserted here.");
    }
    // Starting at parent itself also catches a node being put under itself. Without this check the
    // links would form a cycle and every later walk over the tree would run forever.
    for (xmlNodePtr p = parent; p; p = p->parent)
        if (p == child)
            Raise("The new child node is an ancestor of the node to insert under.");
    if (toDocument && child->type == XML_ELEMENT_NODE) {
        xmlNodePtr root = xmldom::FirstElementChild(parent);
        // Moving the present root within the document is allowed, and so is replacing it: with
        // root <a>, replacing <a> by <b> passes because root equals replaced, while appending <b>
        // raises.
        if (root && root != child && root != replaced)
            Raise("Only one top level element is allowed in an XML document.");
    }
}

// Content that would end its node early cannot be written back as XML.
void CheckContent(xmlElementType type, const std::string& utf8)
{
    // The final "-" matters because the closing mark follows directly: content "a-" would be
    // written as "<!--a--->", which holds "--" inside the comment.
    if (type == XML_COMMENT_NODE && (utf8.find("--") != std::string::npos || utf8.ends_with("-")))
        Raise("A comment cannot contain \"--\" or end with \"-\".");
    if (type == XML_CDATA_SECTION_NODE && utf8.find("]]>") != std::string::npos)
        Raise("A CDATA section cannot contain \"]]>\".");
    if (type == XML_PI_NODE && utf8.find("?>") != std::string::npos)
        Raise("A processing instruction cannot contain \"?>\".");
}

// For nodes that keep their text in their own content field, not in child nodes. The check comes
// first, so a refused value leaves the old content in place.
void SetOwnContent(xmlNodePtr node, const std::string& utf8)
{
    CheckContent(node->type, utf8);
    xmlNodeSetContentLen(node, X(utf8), static_cast<int>(utf8.size()));
}

// The declaration as the xml text shows it: wide text names no encoding.
std::string DeclarationWithoutEncoding(const std::string& data)
{
    // For example, version="1.0" encoding="windows-1252" standalone="yes" becomes <?xml
    // version="1.0" standalone="yes"?>.
    std::string out = "version=\"" + xmldom::PseudoAttribute(data, "version") + "\"";
    const std::string standalone = xmldom::PseudoAttribute(data, "standalone");
    if (!standalone.empty())
        out += " standalone=\"" + standalone + "\"";
    return "<?xml " + out + "?>";
}

std::string SerializeForText(xmlNodePtr node)
{
    if (IsXmlDeclaration(node))
        return DeclarationWithoutEncoding(C(node->content));
    return xmldom::SerializeNode(node, "UTF-8");
}

// Each child is followed by CR LF, the last one included, so a declaration and a root give "<?xml
// ...?>\r\n<a/>\r\n". With forText set, encoding is not used and the declaration loses its
// encoding; save passes false to keep the declaration as it stands.
std::string SerializeChildren(xmlNodePtr parent, const char* encoding, bool forText)
{
    std::string out;
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        out += forText ? SerializeForText(child) : xmldom::SerializeNode(child, encoding);
        out += "\r\n";
    }
    return out;
}

std::string SourceLine(std::string_view text, int line)
{
    size_t begin = 0;
    for (int i = 1; i < line; ++i) {
        begin = text.find('\n', begin);
        if (begin == std::string_view::npos)
            return {};
        ++begin;
    }
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos)
        end = text.size();
    std::string out(text.substr(begin, std::min(end - begin, kMaxSourceLine)));
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return out;
}

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    // Opening at the end makes tellg give the size; the seek back to 0 must come before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamsize size = in.tellg();
    if (size < 0 || size > kMaxFileSize)
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    // An empty file reads zero bytes and succeeds, so load reports it as an empty document and not
    // as a missing file.
    return static_cast<bool>(in.read(bytes.data(), size));
}

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct XPathContextDeleter {
    void operator()(xmlXPathContextPtr ctxt) const { xmlXPathFreeContext(ctxt); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

// This thread's evaluation context, made once (making one registers every XPath function again) and set up
// afresh for each evaluation: its document, its node, its limits and no error.
xmlXPathContextPtr ThreadXPathContext(xmlDocPtr doc, xmlNodePtr node)
{
    // The context stays owned by the thread, so callers must not free it. The next call on the
    // same thread overwrites its settings, so only one evaluation may use it at a time.
    thread_local std::unique_ptr<xmlXPathContext, XPathContextDeleter> context;
    if (!context)
        context.reset(xmlXPathNewContext(nullptr));
    if (!context)
        throw std::bad_alloc();
    xmlXPathContext& c = *context;
    c.doc = doc;
    c.node = node;
    // -1 marks the context size and position as unset; values left from an earlier evaluation
    // would otherwise show through last() and position().
    c.contextSize = -1;
    c.proximityPosition = -1;
    c.opLimit = kXPathOperationLimit;
    c.opCount = 0;
    c.depth = 0;
    c.error = IgnoreStructuredError;
    // Frees the previous error's strings and clears the record, so Select cannot report the reason
    // of an earlier failure.
    xmlResetError(&c.lastError);
    return &c;
}

} // namespace

// ---- XmlNode ----

XmlNode::XmlNode(std::shared_ptr<XmlDocument> owner, std::shared_ptr<Tree> tree, _xmlNode* node)
    : m_owner(std::move(owner)), m_tree(std::move(tree)), m_node(node)
{
}

// The new handle shares this one's document and tree. A null pointer gives an unassigned handle,
// which lets navigation methods pass on "no such node" without a test of their own.
XmlNode XmlNode::Wrap(_xmlNode* node) const { return node ? XmlNode(m_owner, m_tree, node) : XmlNode(); }

// Methods go through here before touching the pointer, so using an unassigned handle raises
// instead of crashing.
_xmlNode* XmlNode::Node() const
{
    if (!m_node)
        Raise("The node is not assigned.");
    return m_node;
}

// Compares trees, not documents: a document gets a new tree when it is loaded again, and nodes
// from before the load must not be linked into it. An unassigned node raises first, from Node().
void XmlNode::CheckSameTree(const XmlNode& other) const
{
    other.Node();
    if (other.m_tree != m_tree)
        Raise("The node belongs to another document.");
}

DOMNodeType XmlNode::nodeType() const { return TypeOf(Node()); }

AnsiString XmlNode::nodeName() const
{
    const xmlNodePtr node = Node();
    switch (node->type) {
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: return Ansi(xmldom::QualifiedName(node));
    }
}

// An attribute's value lies in its child nodes and is gathered by libxml2 into a string we must
// free; text, comments and the like are read straight from the node. Other types, elements among
// them, give an empty string.
AnsiString XmlNode::nodeValue() const
{
    const xmlNodePtr node = Node();
    if (node->type == XML_ATTRIBUTE_NODE)
        return Ansi(OwnedString(xmlNodeGetContent(node)));
    if (HoldsOwnContent(node))
        return Ansi(C(node->content));
    return {};
}

// The writability and character checks come before any change, so a refused value leaves the node
// as it was. An element raises here; setText is the call that accepts one.
void XmlNode::setNodeValue(const AnsiString& value)
{
    const xmlNodePtr node = Node();
    CheckWritable(node);
    const std::string utf8 = TextUtf8(value);
    if (node->type == XML_ATTRIBUTE_NODE)
        xmldom::ReplaceChildrenByText(*m_tree, node, utf8);
    else if (HoldsOwnContent(node))
        SetOwnContent(node, utf8);
    else
        Raise("The value of this node cannot be set.");
}

// Unlike nodeValue, this trims outer white space from plain text unless space is preserved: " a "
// reads as "a". CDATA, comments and processing instructions keep theirs. An element or document
// gives the gathered text of its subtree.
AnsiString XmlNode::text() const
{
    const xmlNodePtr node = Node();
    if (HoldsOwnContent(node)) {
        const std::string content = C(node->content);
        const bool keep = node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
                          node->type == XML_PI_NODE || PreservesSpace(node);
        return Ansi(keep ? content : xmldom::TrimXmlSpace(content));
    }
    return Ansi(xmldom::SubtreeText(node, !PreservesSpace(node)));
}

// Either the document's flag or xml:space on the node is enough. The flag is read at each call, so
// changing it after loading alters what text() trims, but does not bring back blank text stripped
// during the load.
bool XmlNode::PreservesSpace(const _xmlNode* node) const
{
    return (m_owner && m_owner->preserveWhiteSpace) || xmldom::XmlSpacePreserved(node);
}

// On an element this replaces the whole content, child elements included, by a single piece of
// text; markup characters in the value are not parsed as XML.
void XmlNode::setText(const AnsiString& value)
{
    const xmlNodePtr node = Node();
    CheckWritable(node);
    const std::string utf8 = TextUtf8(value);
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)
        xmldom::ReplaceChildrenByText(*m_tree, node, utf8);
    else if (HoldsOwnContent(node))
        SetOwnContent(node, utf8);
    else
        Raise("The text of this node cannot be set.");
}

AnsiString XmlNode::xml() const
{
    const xmlNodePtr node = Node();
    QuietErrors quiet;
    // The serialiser reports failure with std::runtime_error; it is turned into EOleError so that
    // callers meet the same exception type as elsewhere.
    try {
        if (node->type == XML_DOCUMENT_NODE)
            return Ansi(SerializeChildren(node, "UTF-8", true));
        return Ansi(SerializeForText(node));
    } catch (const std::runtime_error& e) {
        Raise(e.what());
    }
}

XmlNode XmlNode::parentNode() const
{
    const xmlNodePtr node = Node();
    // libxml2 points an attribute's parent at its element, but in the DOM an attribute has no
    // parent.
    return node->type == XML_ATTRIBUTE_NODE ? XmlNode() : Wrap(node->parent);
}

XmlNode XmlNode::firstChild() const { return Wrap(xmldom::FirstChildOf(Node())); }
XmlNode XmlNode::lastChild() const { return Wrap(xmldom::LastChildOf(Node())); }

XmlNode XmlNode::nextSibling() const
{
    const xmlNodePtr node = Node();
    // In libxml2 an attribute's next and prev lead to other attributes, which the DOM does not
    // treat as siblings.
    return node->type == XML_ATTRIBUTE_NODE ? XmlNode() : Wrap(node->next);
}

XmlNode XmlNode::previousSibling() const
{
    const xmlNodePtr node = Node();
    return node->type == XML_ATTRIBUTE_NODE ? XmlNode() : Wrap(node->prev);
}

XmlNodeList XmlNode::childNodes() const
{
    // Called just for its check, so an unassigned node raises here and not later, when the list is
    // used.
    Node();
    return XmlNodeList(*this);
}

bool XmlNode::hasChildNodes() const { return xmldom::FirstChildOf(Node()) != nullptr; }

XmlNamedNodeMap XmlNode::attributes() const
{
    return Node()->type == XML_ELEMENT_NODE ? XmlNamedNodeMap(*this) : XmlNamedNodeMap();
}

// A missing attribute and an empty one both give an empty string; hasAttribute tells them apart.
AnsiString XmlNode::getAttribute(const AnsiString& name) const
{
    const xmlNodePtr node = Node();
    CheckElement(node);
    const xmlAttrPtr attr = xmldom::FindAttribute(node, Utf8(name));
    return attr ? Ansi(OwnedString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr)))) : AnsiString();
}

bool XmlNode::hasAttribute(const AnsiString& name) const { return getAttributeNode(name).Assigned(); }

XmlNode XmlNode::getAttributeNode(const AnsiString& name) const
{
    const xmlNodePtr node = Node();
    CheckElement(node);
    return Wrap(reinterpret_cast<xmlNodePtr>(xmldom::FindAttribute(node, Utf8(name))));
}

// Name and value are both checked before an attribute is created, so a refused call adds nothing.
// An existing attribute is kept and only its content replaced, so handles to it see the new value.
void XmlNode::setAttribute(const AnsiString& name, const AnsiString& value)
{
    const xmlNodePtr node = Node();
    CheckElement(node);
    CheckWritable(node);
    const std::string nameUtf8 = NameUtf8(name);
    const std::string valueUtf8 = TextUtf8(value);
    xmlAttrPtr attr = xmldom::FindAttribute(node, nameUtf8);
    if (!attr) {
        attr = xmlNewDocProp(m_tree->doc, X(nameUtf8), nullptr);
        if (!attr)
            throw std::bad_alloc();
        xmldom::LinkAttribute(node, attr);
    }
    xmldom::ReplaceChildrenByText(*m_tree, reinterpret_cast<xmlNodePtr>(attr), valueUtf8);
}

void XmlNode::removeAttribute(const AnsiString& name)
{
    const xmlNodePtr node = Node();
    CheckElement(node);
    CheckWritable(node);
    // A missing attribute is quietly ignored. The attribute is floated and not freed, because
    // handles may still point to it.
    if (const xmlAttrPtr attr = xmldom::FindAttribute(node, Utf8(name)))
        m_tree->Float(reinterpret_cast<xmlNodePtr>(attr));
}

XmlNode XmlNode::appendChild(const XmlNode& newChild) { return insertBefore(newChild, XmlNode()); }

// An unassigned refChild means "at the end", which is how appendChild uses it. All checks come
// before the unlink, so a refused call leaves both the old and the new place untouched.
XmlNode XmlNode::insertBefore(const XmlNode& newChild, const XmlNode& refChild)
{
    const xmlNodePtr parent = Node();
    CheckSameTree(newChild);
    const xmlNodePtr child = newChild.m_node;
    xmlNodePtr ref = nullptr;
    if (refChild) {
        CheckSameTree(refChild);
        ref = refChild.m_node;
        if (ref->parent != parent || ref->type == XML_ATTRIBUTE_NODE)
            Raise("The reference node is not a child of this node.");
    }
    CheckWritable(parent);
    CheckInsertable(parent, child, nullptr);
    // A node inserted before itself is already in place; unlinking it would take away the very
    // reference used to link it again.
    if (child == ref)
        return newChild;
    if (child->parent) {
        // Moving a node also changes the parent it leaves, so that parent must be writable too.
        CheckWritable(child->parent);
        xmlUnlinkNode(child);
    }
    xmldom::LinkChild(parent, child, ref);
    return newChild;
}

XmlNode XmlNode::removeChild(const XmlNode& oldChild)
{
    const xmlNodePtr parent = Node();
    CheckSameTree(oldChild);
    const xmlNodePtr child = oldChild.m_node;
    if (child->parent != parent || child->type == XML_ATTRIBUTE_NODE)
        Raise("The node to remove is not a child of this node.");
    CheckWritable(parent);
    // The removed node stays with the tree, so the returned handle remains usable and can be
    // inserted again.
    m_tree->Float(child);
    return oldChild;
}

XmlNode XmlNode::replaceChild(const XmlNode& newChild, const XmlNode& oldChild)
{
    const xmlNodePtr parent = Node();
    CheckSameTree(newChild);
    CheckSameTree(oldChild);
    const xmlNodePtr child = newChild.m_node;
    const xmlNodePtr old = oldChild.m_node;
    if (old->parent != parent || old->type == XML_ATTRIBUTE_NODE)
        Raise("The node to replace is not a child of this node.");
    CheckWritable(parent);
    // Passing old lets a new root element take the place of the present one.
    CheckInsertable(parent, child, old);
    if (child == old)
        return oldChild;
    if (child->parent) {
        CheckWritable(child->parent);
        xmlUnlinkNode(child);
    }
    // The new child is linked in front of old while old still marks the position; floating old
    // first would lose the place.
    xmldom::LinkChild(parent, child, old);
    m_tree->Float(old);
    return oldChild;
}

XmlNode XmlNode::cloneNode(bool deep) const
{
    const xmlNodePtr node = Node();
    if (node->type == XML_DOCUMENT_NODE) {
        // Copying a document makes an independent one with its own tree. Its two settings are
        // carried over, but its parse error starts out fresh.
        auto copy = XmlDocument::Create();
        xmlDocPtr doc = xmlCopyDoc(m_tree->doc, deep ? 1 : 0);
        if (!doc)
            throw std::bad_alloc();
        copy->m_tree = std::make_shared<Tree>(doc);
        copy->preserveWhiteSpace = m_owner->preserveWhiteSpace;
        copy->async = m_owner->async;
        return copy->AsNode();
    }
    // For libxml2, 1 copies the whole subtree and 2 copies the node with its attributes and
    // namespaces, so a shallow clone of an element keeps its attributes but not its children.
    xmlNodePtr copy = xmlDocCopyNode(node, m_tree->doc, deep ? 1 : 2);
    if (!copy)
        Raise("This node cannot be copied.");
    // The copy has no parent, so it is handed to the tree, which must know of nodes not linked
    // into the document.
    m_tree->Adopt(copy);
    return Wrap(copy);
}

// Evaluates with this node as the context node, so a relative path starts here and one beginning
// with "/" starts at the document. No match gives an empty vector; a bad expression, or one
// yielding a number, string or boolean such as count(a), raises.
std::vector<XmlNode> XmlNode::Select(const AnsiString& xpath, bool firstOnly) const
{
    const xmlNodePtr node = Node();
    const std::string expression = Utf8(xpath);
    QuietErrors quiet;
    const xmlXPathContextPtr context = ThreadXPathContext(m_tree->doc, node);
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(xmlXPathEval(X(expression), context));
    if (!result) {
        const std::string reason = xmldom::TrimXmlSpace(C(BAD_CAST context->lastError.message));
        Raise("The XPath expression \"" + xpath + "\" cannot be evaluated: " + Ansi(reason));
    }
    if (result->type != XPATH_NODESET)
        Raise("The XPath expression \"" + xpath + "\" does not select nodes.");
    std::vector<XmlNode> nodes;
    const xmlNodeSetPtr set = result->nodesetval;
    // nodesetval may be null for an empty result, hence the test on set in the loop.
    for (int i = 0; set && i < set->nodeNr; ++i) {
        // Namespace nodes are copies that live only as long as the result.
        if (set->nodeTab[i]->type == XML_NAMESPACE_DECL)
            continue;
        nodes.push_back(Wrap(set->nodeTab[i]));
        // The expression has been evaluated in full by now; stopping here saves only the making of
        // further handles.
        if (firstOnly)
            break;
    }
    return nodes;
}

XmlNode XmlNode::selectSingleNode(const AnsiString& xpath) const
{
    auto nodes = Select(xpath, true);
    return nodes.empty() ? XmlNode() : nodes.front();
}

XmlNodeList XmlNode::selectNodes(const AnsiString& xpath) const { return XmlNodeList(Select(xpath, false)); }

// ---- XmlNodeList ----

Integer XmlNodeList::length() const
{
    // A list from selectNodes is a fixed snapshot, whereas one from childNodes is live and counts
    // the children again at each call, so its length follows edits.
    if (!m_live)
        return static_cast<Integer>(m_items.size());
    if (!m_parent)
        return 0;
    Integer count = 0;
    for (xmlNodePtr child = xmldom::FirstChildOf(m_parent.m_node); child; child = child->next)
        ++count;
    return count;
}

XmlNode XmlNodeList::item(Integer index) const
{
    if (index < 0)
        return {};
    if (!m_live)
        return static_cast<size_t>(index) < m_items.size() ? m_items[static_cast<size_t>(index)] : XmlNode();
    if (!m_parent)
        return {};
    // A live list walks from the first child each time, so going through n children by index takes
    // on the order of n*n steps. An index past the end leaves child null and gives an unassigned
    // node.
    xmlNodePtr child = xmldom::FirstChildOf(m_parent.m_node);
    for (Integer i = 0; child && i < index; ++i)
        child = child->next;
    return m_parent.Wrap(child);
}

XmlNode XmlNodeList::nextNode()
{
    XmlNode node = item(m_cursor);
    // The cursor stays put at the end, so on a live list a child appended later is still returned
    // by the next call.
    if (node)
        ++m_cursor;
    return node;
}

// ---- XmlNamedNodeMap ----

Integer XmlNamedNodeMap::length() const
{
    if (!m_element)
        return 0;
    Integer count = 0;
    for (xmlAttrPtr attr = m_element.m_node->properties; attr; attr = attr->next)
        ++count;
    return count;
}

XmlNode XmlNamedNodeMap::item(Integer index) const
{
    if (!m_element || index < 0)
        return {};
    xmlAttrPtr attr = m_element.m_node->properties;
    for (Integer i = 0; attr && i < index; ++i)
        attr = attr->next;
    return m_element.Wrap(reinterpret_cast<xmlNodePtr>(attr));
}

XmlNode XmlNamedNodeMap::getNamedItem(const AnsiString& name) const
{
    return m_element ? m_element.getAttributeNode(name) : XmlNode();
}

// Returns the attribute it displaced, or an unassigned node when there was none. An attribute
// already on this element is left alone; one on another element must be cloned first, since it can
// be linked in just one place.
XmlNode XmlNamedNodeMap::setNamedItem(const XmlNode& attribute)
{
    const xmlNodePtr element = m_element.Node();
    m_element.CheckSameTree(attribute);
    const xmlNodePtr attr = attribute.m_node;
    if (attr->type != XML_ATTRIBUTE_NODE)
        Raise("Only an attribute can be added to the attributes of an element.");
    if (attr->parent == element)
        return {};
    if (attr->parent)
        Raise("The attribute belongs to another element; clone it first.");
    CheckWritable(element);
    const xmlAttrPtr existing = xmldom::FindAttribute(element, xmldom::QualifiedName(attr));
    // The old attribute of the same name is taken out before the new one is linked, so the element
    // never holds two with one name.
    if (existing)
        m_element.m_tree->Float(reinterpret_cast<xmlNodePtr>(existing));
    xmldom::LinkAttribute(element, reinterpret_cast<xmlAttrPtr>(attr));
    return m_element.Wrap(reinterpret_cast<xmlNodePtr>(existing));
}

XmlNode XmlNamedNodeMap::removeNamedItem(const AnsiString& name)
{
    // The handle is taken before the removal, because afterwards the name no longer finds the
    // attribute.
    XmlNode attr = getNamedItem(name);
    if (attr)
        m_element.removeAttribute(name);
    return attr;
}

// ---- XmlDocument ----

XmlDocument::XmlDocument(Private)
{
    // The library must be set up before the first document is made, so this comes before
    // NewEmptyDoc. A new document thus has a tree from the start, and m_tree can be used without a
    // null test.
    InitLibrary();
    m_tree = std::make_shared<Tree>(NewEmptyDoc());
}

XmlDocument::~XmlDocument() = default;

std::shared_ptr<XmlDocument> XmlDocument::Create() { return std::make_shared<XmlDocument>(Private{}); }

XmlNode XmlDocument::AsNode() const
{
    // Needs the document to be held by a shared_ptr, which Create arranges; it cannot be called
    // from the constructor. The cast is there because node handles hold a non-const document even
    // when reached through a const method.
    auto self = std::const_pointer_cast<XmlDocument>(shared_from_this());
    return XmlNode(std::move(self), m_tree, reinterpret_cast<xmlNodePtr>(m_tree->doc));
}

XmlNode XmlDocument::documentElement() const { return AsNode().Wrap(xmlDocGetRootElement(m_tree->doc)); }

XmlNode XmlDocument::insertBefore(const XmlNode& newChild, const XmlNode& refChild)
{
    return AsNode().insertBefore(newChild, refChild);
}

XmlNode XmlDocument::replaceChild(const XmlNode& newChild, const XmlNode& oldChild)
{
    return AsNode().replaceChild(newChild, oldChild);
}

XmlNodeList XmlDocument::selectNodes(const AnsiString& xpath) const { return AsNode().selectNodes(xpath); }

// Shared end of the create methods: null from libxml2 means it ran out of memory, and a new node
// is registered with the tree because it has no parent yet.
XmlNode XmlDocument::Adopt(_xmlNode* node)
{
    if (!node)
        throw std::bad_alloc();
    m_tree->Adopt(node);
    return AsNode().Wrap(node);
}

XmlNode XmlDocument::createElement(const AnsiString& tagName)
{
    return Adopt(xmlNewDocNode(m_tree->doc, nullptr, X(NameUtf8(tagName)), nullptr));
}

XmlNode XmlDocument::createTextNode(const AnsiString& data)
{
    const std::string utf8 = TextUtf8(data);
    return Adopt(xmlNewDocTextLen(m_tree->doc, X(utf8), static_cast<int>(utf8.size())));
}

XmlNode XmlDocument::createCDATASection(const AnsiString& data)
{
    const std::string utf8 = TextUtf8(data);
    CheckContent(XML_CDATA_SECTION_NODE, utf8);
    return Adopt(xmlNewCDataBlock(m_tree->doc, X(utf8), static_cast<int>(utf8.size())));
}

XmlNode XmlDocument::createComment(const AnsiString& data)
{
    const std::string utf8 = TextUtf8(data);
    CheckContent(XML_COMMENT_NODE, utf8);
    return Adopt(xmlNewDocComment(m_tree->doc, X(utf8)));
}

XmlNode XmlDocument::createAttribute(const AnsiString& name)
{
    return Adopt(reinterpret_cast<xmlNodePtr>(xmlNewDocProp(m_tree->doc, X(NameUtf8(name)), nullptr)));
}

XmlNode XmlDocument::createProcessingInstruction(const AnsiString& target, const AnsiString& data)
{
    const std::string targetUtf8 = NameUtf8(target);
    const std::string dataUtf8 = TextUtf8(data);
    CheckContent(XML_PI_NODE, dataUtf8);
    return Adopt(xmlNewDocPI(m_tree->doc, X(targetUtf8), X(dataUtf8)));
}

// Starts from a fresh XmlParseError, so line, column and source text from an earlier load do not
// linger; LoadBytes fills them in after this call. The content is replaced by an empty document,
// so the previous one is gone from here even though old handles still keep its tree.
void XmlDocument::Fail(Integer code, const AnsiString& reason, const AnsiString& url)
{
    m_parseError = XmlParseError();
    m_parseError.errorCode = code;
    m_parseError.reason = reason;
    m_parseError.url = url;
    m_tree = std::make_shared<Tree>(NewEmptyDoc());
}

bool XmlDocument::loadXML(const AnsiString& text) { return LoadBytes(AnsiToUtf8(text), AnsiString(), true); }

bool XmlDocument::load(const AnsiString& fileName)
{
    std::string bytes;
    // A file that is missing, unreadable or over the size limit gives the same error. The error
    // carries the name as the caller gave it, not the mapped path.
    if (!ReadFileBytes(MapPath(fileName), bytes)) {
        Fail(kObjectNotFound, "The system cannot locate the object specified.", fileName);
        return false;
    }
    if (auto utf8 = xmldom::FileBytesToUtf8(bytes))
        return LoadBytes(*utf8, fileName, true);
    // When no conversion was made, libxml2 works out the encoding from the bytes and their
    // declaration.
    return LoadBytes(bytes, fileName, false);
}

bool XmlDocument::LoadBytes(std::string_view bytes, const AnsiString& url, bool utf8)
{
    const Integer emptyCode = static_cast<Integer>(kParseErrorBase + XML_ERR_DOCUMENT_EMPTY);
    if (bytes.empty()) {
        Fail(emptyCode, "XML document must have a top level element.", url);
        return false;
    }
    // xmlCtxtReadMemory takes the length as an int, so a longer text would be cut or turn
    // negative.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        Fail(static_cast<Integer>(kParseErrorBase + XML_ERR_INTERNAL_ERROR), "The document is too large.", url);
        return false;
    }
    FirstError first;
    // Declared after first, so it is destroyed earlier and libxml2 never keeps a pointer to a dead
    // FirstError.
    QuietErrors quiet(&first);
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw std::bad_alloc();
    // A text given as bytes of one code page has been made UTF-8; what its declaration names no longer holds.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT |
                        (utf8 ? XML_PARSE_IGNORE_ENC : 0);
    const std::string urlUtf8 = Utf8(url);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                                      urlUtf8.empty() ? nullptr : urlUtf8.c_str(), utf8 ? "UTF-8" : nullptr, options);
    // A document without a root element counts as a failure even if the parser raised no error.
    // doc is still a bare pointer here and must be freed by hand.
    if (!doc || !ctxt->wellFormed || !xmlDocGetRootElement(doc)) {
        if (doc)
            xmlFreeDoc(doc);
        // When the handler recorded nothing, the parser context's last error is used, and failing
        // that the missing root element is reported.
        if (!first.found) {
            const xmlError& last = ctxt->lastError;
            first.code = last.code != 0 ? last.code : XML_ERR_DOCUMENT_EMPTY;
            first.message = last.message ? last.message : "XML document must have a top level element.";
            first.line = last.line;
            first.column = last.int2;
        }
        // The mask keeps the low 12 bits, so the sum stays within 0xC00CE000 to 0xC00CEFFF:
        // libxml2's code 76 for mismatched tags gives 0xC00CE04C.
        Fail(static_cast<Integer>(kParseErrorBase + static_cast<Cardinal>(first.code & 0xFFF)),
             Ansi(xmldom::TrimXmlSpace(first.message)), url);
        m_parseError.line = first.line;
        m_parseError.linepos = first.column;
        // The source line is given only for UTF-8 bytes, since SourceLine looks for single LF
        // bytes and Ansi expects UTF-8.
        if (utf8)
            m_parseError.srcText = Ansi(SourceLine(bytes, first.line));
        return false;
    }
    // From here on the Tree holds doc. The member is replaced only at the end, so an allocation
    // failure in between leaves the document as it was.
    auto tree = std::make_shared<Tree>(doc);
    if (!preserveWhiteSpace)
        xmldom::StripBlankText(reinterpret_cast<xmlNodePtr>(doc), false);
    // The declaration stays in the tree as the first node, as the automation DOM keeps it.
    if (const auto decl = xmldom::ReadDeclaration(bytes)) {
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", X(decl->data));
        if (!pi)
            throw std::bad_alloc();
        // libxml2 does not keep the declaration as a node, so it is rebuilt from the source and
        // put in front of everything else. save reads the encoding from this node.
        xmldom::LinkChild(reinterpret_cast<xmlNodePtr>(doc), pi, doc->children);
    }
    m_tree = std::move(tree);
    m_parseError = XmlParseError();
    m_parseError.url = url;
    return true;
}

void XmlDocument::save(const AnsiString& fileName) const
{
    std::string encoding;
    // The encoding comes from the declaration as it now stands in the tree, so a program that
    // edits or adds one changes how the file is written. Without a declaration, or without an
    // encoding in it, UTF-8 is used.
    for (xmlNodePtr child = m_tree->doc->children; child; child = child->next)
        if (IsXmlDeclaration(child)) {
            encoding = xmldom::PseudoAttribute(C(child->content), "encoding");
            break;
        }
    // The whole output is built in memory before the file is opened, because opening truncates it:
    // an encoding that fails leaves the existing file intact.
    std::string bytes;
    {
        QuietErrors quiet;
        const auto doc = reinterpret_cast<xmlNodePtr>(m_tree->doc);
        try {
            if (encoding.empty() || xmldom::IsUtf8Encoding(encoding))
                bytes = SerializeChildren(doc, "UTF-8", false);
            else if (xmldom::IsUtf16Encoding(encoding))
                bytes = xmldom::Utf8ToUtf16LEWithBom(SerializeChildren(doc, "UTF-8", false));
            else
                bytes = SerializeChildren(doc, xmldom::WriterEncodingName(encoding).c_str(), false);
        } catch (const std::runtime_error&) {
            Raise("The document cannot be saved in the encoding \"" + Ansi(encoding) + "\".");
        }
    }
    std::ofstream out(MapPath(fileName), std::ios::binary | std::ios::trunc);
    // The flush is part of the test because a full disk may show up only when buffered data is
    // written out.
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
        Raise("The file \"" + fileName + "\" cannot be written.");
}
