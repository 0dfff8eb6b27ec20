// XML documents in the manner of the automation DOM document the system was written against, on libxml2.
//
// Every text going in or out (names, values, XPath expressions, serialised XML) is an AnsiString in the
// process's ANSI code page; characters the code page lacks come out as "?". UTF-8 lives only inside.
//
// A document is shared (IXMLDOMDocument is a std::shared_ptr); nodes are small value handles that keep
// their document alive, so a node taken from a document stays valid as long as it is held, also after
// it was removed from the tree or the document was loaded again.
//
// Where the automation DOM answers a Null Variant this DOM answers an empty AnsiString and says so below:
// getAttribute of a missing attribute, nodeValue of an element or the document. hasAttribute and
// getAttributeNode tell a missing attribute from an empty one.
//
// Failures of DOM operations (a bad XPath, an invalid name, a node put where it may not go, saving that
// cannot be done) raise EOleError. Loading never raises: it answers false and fills parseError.
#pragma once

#include "platform/rtl/System.h"

#include <memory>
#include <vector>

struct _xmlNode;

enum DOMNodeType : Integer {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

class XmlDocument;
class XmlNodeList;
class XmlNamedNodeMap;
namespace xmldom {
struct Tree;
}

// The outcome of the last load: errorCode 0 after a successful one, a negative code otherwise.
struct XmlParseError {
    Integer errorCode = 0;
    AnsiString reason;
    AnsiString url;
    AnsiString srcText; // the source line where the error was found
    Integer line = 0;
    Integer linepos = 0;
    Integer filepos = 0;
};

// A node of a document, or no node (a default-constructed handle, what Delphi calls nil).
// Operations on no node raise EOleError; test with Assigned() or the bool conversion first.
class XmlNode {
public:
    XmlNode() = default;

    bool Assigned() const { return m_node != nullptr; }
    explicit operator bool() const { return Assigned(); }
    friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.m_node == b.m_node; }

    DOMNodeType nodeType() const;
    // "#text", "#cdata-section", "#comment", "#document"; the qualified name otherwise.
    AnsiString nodeName() const;
    // The raw value of an attribute, text, CDATA, comment or processing instruction; "" for others.
    AnsiString nodeValue() const;
    void setNodeValue(const AnsiString& value);
    // Text and CDATA of the subtree; leading and trailing blanks trimmed unless white space is preserved
    // (the document's preserveWhiteSpace or xml:space="preserve"). Setting replaces all children.
    AnsiString text() const;
    void setText(const AnsiString& value);
    // The node serialised; for the document every top-level node is followed by CR LF.
    AnsiString xml() const;

    XmlNode parentNode() const;
    XmlNode firstChild() const;
    XmlNode lastChild() const;
    XmlNode nextSibling() const;
    XmlNode previousSibling() const;
    XmlNodeList childNodes() const;
    bool hasChildNodes() const;
    // The attributes of an element; an empty map for any other node.
    XmlNamedNodeMap attributes() const;
    std::shared_ptr<XmlDocument> ownerDocument() const { return m_owner; }

    // Element attributes by qualified name. getAttribute answers "" when the attribute is missing.
    AnsiString getAttribute(const AnsiString& name) const;
    bool hasAttribute(const AnsiString& name) const;
    XmlNode getAttributeNode(const AnsiString& name) const;
    void setAttribute(const AnsiString& name, const AnsiString& value);
    void removeAttribute(const AnsiString& name);

    // Tree changes answer the node put in or taken out; a node that is already in the tree moves.
    XmlNode appendChild(const XmlNode& newChild);
    XmlNode insertBefore(const XmlNode& newChild, const XmlNode& refChild); // no refChild: append
    XmlNode removeChild(const XmlNode& oldChild);
    XmlNode replaceChild(const XmlNode& newChild, const XmlNode& oldChild);
    // A copy not yet in the tree; a shallow copy of an element keeps its attributes.
    XmlNode cloneNode(bool deep) const;

    // XPath 1.0 from this node. No match: no node / an empty list.
    XmlNode selectSingleNode(const AnsiString& xpath) const;
    XmlNodeList selectNodes(const AnsiString& xpath) const;

private:
    friend class XmlDocument;
    friend class XmlNodeList;
    friend class XmlNamedNodeMap;
    XmlNode(std::shared_ptr<XmlDocument> owner, std::shared_ptr<xmldom::Tree> tree, _xmlNode* node);
    XmlNode Wrap(_xmlNode* node) const;
    _xmlNode* Node() const; // raises on no node
    void CheckSameTree(const XmlNode& other) const;
    std::vector<XmlNode> Select(const AnsiString& xpath, bool firstOnly) const;
    bool PreservesSpace(const _xmlNode* node) const;

    std::shared_ptr<XmlDocument> m_owner;
    std::shared_ptr<xmldom::Tree> m_tree;
    _xmlNode* m_node = nullptr;
};

// An ordered list of nodes: the live children of a node (childNodes) or the result of a selection.
class XmlNodeList {
public:
    XmlNodeList() = default;

    Integer length() const;
    // No node when index is out of range.
    XmlNode item(Integer index) const;
    XmlNode operator[](Integer index) const { return item(index); }
    // Walks the list one node per call, from the start or the last reset().
    XmlNode nextNode();
    void reset() { m_cursor = 0; }

    class Iterator {
    public:
        Iterator(const XmlNodeList* list, Integer index) : m_list(list), m_index(index) {}
        XmlNode operator*() const { return m_list->item(m_index); }
        Iterator& operator++() { ++m_index; return *this; }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }
    private:
        const XmlNodeList* m_list;
        Integer m_index;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, length()}; }

private:
    friend class XmlNode;
    explicit XmlNodeList(XmlNode parent) : m_parent(std::move(parent)), m_live(true) {}
    explicit XmlNodeList(std::vector<XmlNode> items) : m_items(std::move(items)) {}

    XmlNode m_parent;
    bool m_live = false;
    std::vector<XmlNode> m_items;
    Integer m_cursor = 0;
};

// The live attributes of an element.
class XmlNamedNodeMap {
public:
    XmlNamedNodeMap() = default;

    Integer length() const;
    XmlNode item(Integer index) const;
    XmlNode getNamedItem(const AnsiString& name) const;
    // Adds an attribute node (from createAttribute); one of the same name is replaced and answered.
    XmlNode setNamedItem(const XmlNode& attribute);
    XmlNode removeNamedItem(const AnsiString& name);

private:
    friend class XmlNode;
    explicit XmlNamedNodeMap(XmlNode element) : m_element(std::move(element)) {}

    XmlNode m_element;
};

// A document. Create one with CoDOMDocument::Create().
class XmlDocument : public std::enable_shared_from_this<XmlDocument> {
    struct Private {
        explicit Private() = default;
    };

public:
    explicit XmlDocument(Private);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    static std::shared_ptr<XmlDocument> Create();

    // Loads are always synchronous; async is kept for the callers that set it.
    bool async = true;
    // Read at load time (white-space-only text is dropped unless set) and by text().
    bool preserveWhiteSpace = false;

    // Loads a text as the automation DOM loads a wide text: the bytes are read in the ANSI code page and
    // the encoding its declaration names is ignored. False and parseError filled when it does not parse;
    // the document is then empty.
    bool loadXML(const AnsiString& text);
    // Loads a file, honouring its byte-order mark or declared encoding (GB2312/GBK read as code page 936).
    bool load(const AnsiString& fileName);
    const XmlParseError& parseError() const { return m_parseError; }
    // Writes the document in the encoding its declaration names (UTF-8 without one); characters the
    // encoding lacks are written as character references. Raises EOleError when it cannot.
    void save(const AnsiString& fileName) const;

    XmlNode documentElement() const;
    // The document itself as a node (nodeType 9).
    XmlNode AsNode() const;
    AnsiString xml() const { return AsNode().xml(); }
    AnsiString text() const { return AsNode().text(); }
    XmlNodeList childNodes() const { return AsNode().childNodes(); }
    XmlNode firstChild() const { return AsNode().firstChild(); }
    XmlNode lastChild() const { return AsNode().lastChild(); }
    bool hasChildNodes() const { return AsNode().hasChildNodes(); }
    XmlNode appendChild(const XmlNode& newChild) { return AsNode().appendChild(newChild); }
    XmlNode insertBefore(const XmlNode& newChild, const XmlNode& refChild);
    XmlNode removeChild(const XmlNode& oldChild) { return AsNode().removeChild(oldChild); }
    XmlNode replaceChild(const XmlNode& newChild, const XmlNode& oldChild);
    XmlNode selectSingleNode(const AnsiString& xpath) const { return AsNode().selectSingleNode(xpath); }
    XmlNodeList selectNodes(const AnsiString& xpath) const;

    // New nodes belong to the document but to no parent until they are inserted.
    XmlNode createElement(const AnsiString& tagName);
    XmlNode createTextNode(const AnsiString& data);
    XmlNode createCDATASection(const AnsiString& data);
    XmlNode createComment(const AnsiString& data);
    XmlNode createAttribute(const AnsiString& name);
    // Target "xml" makes the declaration, e.g. ("xml", "version=\"1.0\" encoding=\"GB2312\"").
    XmlNode createProcessingInstruction(const AnsiString& target, const AnsiString& data);

private:
    friend class XmlNode;
    bool LoadBytes(std::string_view bytes, const AnsiString& url, bool fromFile);
    void Fail(Integer code, const AnsiString& reason, const AnsiString& url);
    XmlNode Adopt(_xmlNode* node);

    std::shared_ptr<xmldom::Tree> m_tree;
    XmlParseError m_parseError;
};

// The names the system's code uses.
using IXMLDOMDocument = std::shared_ptr<XmlDocument>;
using IXMLDOMNode = XmlNode;
using IXMLDOMElement = XmlNode;
using IXMLDOMAttribute = XmlNode;
using IXMLDOMText = XmlNode;
using IXMLDOMNodeList = XmlNodeList;
using IXMLDOMNamedNodeMap = XmlNamedNodeMap;
using IXMLDOMParseError = XmlParseError;

struct CoDOMDocument {
    static IXMLDOMDocument Create() { return XmlDocument::Create(); }
};
