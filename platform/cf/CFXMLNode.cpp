/*
 * Implements the XML node runtime type: a fixed value holding a type code, an optional string and
 * one type-specific info record, along with helpers that make a node the payload of a CFTree.
 * CFXMLNodeCreate copies the caller's info record into the member that matches the type and
 * retains each CF object in it. The destructor, Equal and Info each switch on that same type code
 * to reach the member, so all three must change together when a type is added. The accessors check
 * the object's type and give null or zero for anything that is not a node.
 */
#include "CFXMLNode.h"

#include <cstring>
#include <vector>

#include "CFCollectionInternal.h"
#include "CFStringInternal.h"
#include "CFTree.h"
#include "CFURL.h"

namespace {

CFTypeID XMLNodeTypeID() { return CFRuntimeTypeIDNamed<"CFXMLNode">(); }

template <typename T>
T Retained(T cf) {
  if (cf != nullptr) CFRetain(cf);
  return cf;
}

void ReleaseIf(CFTypeRef cf) {
  if (cf != nullptr) CFRelease(cf);
}

// Two objects match when they are the same pointer or CFEqual says so; two nulls match, but a null
// and a non-null do not.
bool SameObject(CFTypeRef a, CFTypeRef b) { return a == b || (a != nullptr && b != nullptr && CFEqual(a, b)); }

bool SameExternalID(const CFXMLExternalID& a, const CFXMLExternalID& b) {
  return SameObject(a.systemID, b.systemID) && SameObject(a.publicID, b.publicID);
}

}  // namespace

// One node; the info record lives in the node, in the member its type uses.
struct __CFXMLNode : __CFRuntimeBase {
  __CFXMLNode() : __CFRuntimeBase(XMLNodeTypeID()) {}

  // Only the member that the type uses holds retained objects; the others stay zeroed, so each
  // case releases just its own fields.
  ~__CFXMLNode() override {
    ReleaseIf(string);
    switch (type) {
      case kCFXMLNodeTypeElement:
        ReleaseIf(element.attributes);
        ReleaseIf(element.attributeOrder);
        break;
      case kCFXMLNodeTypeProcessingInstruction: ReleaseIf(pi.dataString); break;
      case kCFXMLNodeTypeDocument: ReleaseIf(document.sourceURL); break;
      case kCFXMLNodeTypeDocumentType:
      case kCFXMLNodeTypeNotation:
        ReleaseIf(external.systemID);
        ReleaseIf(external.publicID);
        break;
      case kCFXMLNodeTypeElementTypeDeclaration: ReleaseIf(elementType.contentDescription); break;
      case kCFXMLNodeTypeAttributeListDeclaration:
        for (auto& a : attributeDecls) {
          ReleaseIf(a.attributeName);
          ReleaseIf(a.typeString);
          ReleaseIf(a.defaultString);
        }
        break;
      case kCFXMLNodeTypeEntity:
        ReleaseIf(entity.replacementText);
        ReleaseIf(entity.entityID.systemID);
        ReleaseIf(entity.entityID.publicID);
        ReleaseIf(entity.notationName);
        break;
      default: break;
    }
  }

  // Two nodes are equal when the type and string match and the type's own record matches; types
  // without a record, such as text or comments, compare on the string alone. Attribute
  // declarations must match in the same order, and scalar fields like isEmpty and encoding count
  // too.
  bool Equal(const __CFRuntimeBase* other) const override {
    auto* o = static_cast<const __CFXMLNode*>(other);
    if (o->type != type || !SameObject(o->string, string)) return false;
    switch (type) {
      case kCFXMLNodeTypeElement:
        return o->element.isEmpty == element.isEmpty && SameObject(o->element.attributes, element.attributes) &&
               SameObject(o->element.attributeOrder, element.attributeOrder);
      case kCFXMLNodeTypeProcessingInstruction: return SameObject(o->pi.dataString, pi.dataString);
      case kCFXMLNodeTypeDocument:
        return o->document.encoding == document.encoding && SameObject(o->document.sourceURL, document.sourceURL);
      case kCFXMLNodeTypeDocumentType:
      case kCFXMLNodeTypeNotation: return SameExternalID(o->external, external);
      case kCFXMLNodeTypeElementTypeDeclaration:
        return SameObject(o->elementType.contentDescription, elementType.contentDescription);
      case kCFXMLNodeTypeAttributeListDeclaration:
        if (o->attributeDecls.size() != attributeDecls.size()) return false;
        for (size_t i = 0; i < attributeDecls.size(); ++i) {
          const auto& a = attributeDecls[i];
          const auto& b = o->attributeDecls[i];
          if (!SameObject(a.attributeName, b.attributeName) || !SameObject(a.typeString, b.typeString) ||
              !SameObject(a.defaultString, b.defaultString))
            return false;
        }
        return true;
      case kCFXMLNodeTypeEntity:
        return o->entity.entityType == entity.entityType &&
               SameObject(o->entity.replacementText, entity.replacementText) &&
               SameExternalID(o->entity.entityID, entity.entityID) &&
               SameObject(o->entity.notationName, entity.notationName);
      case kCFXMLNodeTypeEntityReference: return o->entityRef.entityType == entityRef.entityType;
      default: return true;
    }
  }

  // Uses only the type and the string, which Equal also compares, so equal nodes hash alike; a
  // type code of 2 with no string hashes to 62.
  CFHashCode Hash() const override { return CFHashCode(type) * 31 + (string ? CFHash(string) : 0); }

  std::string Describe() const override {
    return "<CFXMLNode " + __CFAddressText(this) + ">{type = " + std::to_string(type) +
           ", string = " + (string ? __CFStringGetUTF8(string) : std::string("(null)")) + "}";
  }

  // Returns a pointer into the node itself, valid only while the node lives. Document type and
  // notation share the external member, and types with no record give null.
  const void* Info() const {
    switch (type) {
      case kCFXMLNodeTypeElement: return &element;
      case kCFXMLNodeTypeProcessingInstruction: return &pi;
      case kCFXMLNodeTypeDocument: return &document;
      case kCFXMLNodeTypeDocumentType:
      case kCFXMLNodeTypeNotation: return &external;
      case kCFXMLNodeTypeElementTypeDeclaration: return &elementType;
      case kCFXMLNodeTypeAttributeListDeclaration: return &attributeList;
      case kCFXMLNodeTypeEntity: return &entity;
      case kCFXMLNodeTypeEntityReference: return &entityRef;
      default: return nullptr;
    }
  }

  CFXMLNodeTypeCode type = 0;
  CFStringRef string = nullptr;
  CFXMLElementInfo element{};
  CFXMLProcessingInstructionInfo pi{};
  CFXMLDocumentInfo document{};
  CFXMLExternalID external{};  // document type and notation
  CFXMLElementTypeDeclarationInfo elementType{};
  CFXMLAttributeListDeclarationInfo attributeList{};
  // Holds the retained copies of the declarations. attributeList.attributes is pointed at this
  // vector's data once, after filling, so the vector must not grow later or that pointer would
  // dangle.
  std::vector<CFXMLAttributeDeclarationInfo> attributeDecls;  // what attributeList points at
  CFXMLEntityInfo entity{};
  CFXMLEntityReferenceInfo entityRef{};
};

namespace {

// Callers treat a null result as a non-node argument and return null or zero.
__CFXMLNode* NodeOf(CFTypeRef cf, const char* fn) { return __CFCheckedCast<__CFXMLNode>(cf, XMLNodeTypeID(), fn); }

// Retains both identifiers so the new owner holds its own references; null fields stay null.
CFXMLExternalID RetainedID(const CFXMLExternalID& id) {
  return CFXMLExternalID{Retained(id.systemID), Retained(id.publicID)};
}

}  // namespace

CFTypeID CFXMLNodeGetTypeID() { return XMLNodeTypeID(); }

// Refuses any version but the current one, and any type outside the range from document to
// attribute-list declaration. A null info pointer leaves the type's record zeroed. Each CF object
// in the info is retained rather than copied, scalars are copied, and the allocator is unused.
CFXMLNodeRef CFXMLNodeCreate(CFAllocatorRef alloc, CFXMLNodeTypeCode xmlType, CFStringRef dataString,
                             const void* additionalInfoPtr, CFIndex version) {
  if (version != kCFXMLNodeCurrentVersion || xmlType < kCFXMLNodeTypeDocument ||
      xmlType > kCFXMLNodeTypeAttributeListDeclaration)
    return nullptr;
  auto* node = new __CFXMLNode();
  node->type = xmlType;
  node->string = Retained(dataString);
  const void* info = additionalInfoPtr;
  switch (xmlType) {
    case kCFXMLNodeTypeElement:
      if (info) {
        auto* e = static_cast<const CFXMLElementInfo*>(info);
        node->element.attributes = Retained(e->attributes);
        node->element.attributeOrder = Retained(e->attributeOrder);
        node->element.isEmpty = e->isEmpty;
      }
      break;
    case kCFXMLNodeTypeProcessingInstruction:
      if (info) node->pi.dataString = Retained(static_cast<const CFXMLProcessingInstructionInfo*>(info)->dataString);
      break;
    case kCFXMLNodeTypeDocument:
      if (info) {
        auto* d = static_cast<const CFXMLDocumentInfo*>(info);
        node->document.sourceURL = Retained(d->sourceURL);
        node->document.encoding = d->encoding;
      }
      break;
    case kCFXMLNodeTypeDocumentType:
      // Document-type info and notation info differ in type, but both come down to an external ID,
      // which is stored in the shared member.
      if (info) node->external = RetainedID(static_cast<const CFXMLDocumentTypeInfo*>(info)->externalID);
      break;
    case kCFXMLNodeTypeNotation:
      if (info) node->external = RetainedID(static_cast<const CFXMLNotationInfo*>(info)->externalID);
      break;
    case kCFXMLNodeTypeElementTypeDeclaration:
      if (info)
        node->elementType.contentDescription =
            Retained(static_cast<const CFXMLElementTypeDeclarationInfo*>(info)->contentDescription);
      break;
    case kCFXMLNodeTypeAttributeListDeclaration:
      if (info) {
        auto* l = static_cast<const CFXMLAttributeListDeclarationInfo*>(info);
        // A count with no array, or a count of zero or less, gives an empty list.
        if (l->numberOfAttributes > 0 && l->attributes != nullptr) {
          node->attributeDecls.reserve(size_t(l->numberOfAttributes));
          for (CFIndex i = 0; i < l->numberOfAttributes; ++i) {
            const auto& a = l->attributes[i];
            node->attributeDecls.push_back(
                {Retained(a.attributeName), Retained(a.typeString), Retained(a.defaultString)});
          }
        }
      }
      // This runs even when info was null, so the record always agrees with the vector: an empty
      // list has a count of 0 and a null array.
      node->attributeList.numberOfAttributes = CFIndex(node->attributeDecls.size());
      node->attributeList.attributes = node->attributeDecls.empty() ? nullptr : node->attributeDecls.data();
      break;
    case kCFXMLNodeTypeEntity:
      if (info) {
        auto* e = static_cast<const CFXMLEntityInfo*>(info);
        node->entity.entityType = e->entityType;
        node->entity.replacementText = Retained(e->replacementText);
        node->entity.entityID = RetainedID(e->entityID);
        node->entity.notationName = Retained(e->notationName);
      }
      break;
    case kCFXMLNodeTypeEntityReference:
      if (info) node->entityRef.entityType = static_cast<const CFXMLEntityReferenceInfo*>(info)->entityType;
      break;
    default: break;
  }
  return reinterpret_cast<CFXMLNodeRef>(static_cast<__CFRuntimeBase*>(node));
}

// The copy goes through Create with the original's own record, so every object is retained again,
// not duplicated; an attribute-list copy builds its own vector from the original's entries.
CFXMLNodeRef CFXMLNodeCreateCopy(CFAllocatorRef alloc, CFXMLNodeRef origNode) {
  __CFXMLNode* n = NodeOf(origNode, "CFXMLNodeCreateCopy");
  if (n == nullptr) return nullptr;
  return CFXMLNodeCreate(alloc, n->type, n->string, n->Info(), kCFXMLNodeCurrentVersion);
}

CFXMLNodeTypeCode CFXMLNodeGetTypeCode(CFXMLNodeRef node) {
  __CFXMLNode* n = NodeOf(node, "CFXMLNodeGetTypeCode");
  return n ? n->type : 0;
}

CFStringRef CFXMLNodeGetString(CFXMLNodeRef node) {
  __CFXMLNode* n = NodeOf(node, "CFXMLNodeGetString");
  return n ? n->string : nullptr;
}

const void* CFXMLNodeGetInfoPtr(CFXMLNodeRef node) {
  __CFXMLNode* n = NodeOf(node, "CFXMLNodeGetInfoPtr");
  return n ? n->Info() : nullptr;
}

CFIndex CFXMLNodeGetVersion(CFXMLNodeRef node) {
  // Create accepts only the current version, so every node reports it; 0 marks an argument that is
  // not a node.
  return NodeOf(node, "CFXMLNodeGetVersion") ? CFIndex(kCFXMLNodeCurrentVersion) : CFIndex(0);
}

CFXMLTreeRef CFXMLTreeCreateWithNode(CFAllocatorRef allocator, CFXMLNodeRef node) {
  if (NodeOf(node, "CFXMLTreeCreateWithNode") == nullptr) return nullptr;
  // The tree holds the node as its context info, retaining it with CFRetain, releasing it with
  // CFRelease and describing it with CFCopyDescription.
  CFTreeContext context{0, const_cast<void*>(static_cast<const void*>(node)), CFRetain, CFRelease, CFCopyDescription};
  return CFTreeCreate(allocator, &context);
}

CFXMLNodeRef CFXMLTreeGetNode(CFXMLTreeRef xmlTree) {
  if (xmlTree == nullptr) return nullptr;
  CFTreeContext context{};
  CFTreeGetContext(xmlTree, &context);
  // A tree made some other way may carry info that is not a node; the checked cast turns that into
  // a null result.
  return NodeOf(context.info, "CFXMLTreeGetNode") ? static_cast<CFXMLNodeRef>(context.info) : nullptr;
}
