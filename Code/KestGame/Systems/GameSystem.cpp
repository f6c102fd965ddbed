/*
 * Implements the parts of the game-system frame that need no template: untying objects from their
 * definitions, and turning a list file into bound prototypes. The live set releases its leaving
 * objects through the binding code here, and the object pool uses the holder functions to cut weak
 * references to an object it keeps. Reading a list makes each prototype with the installed
 * factory, binds it through the derived manager and lists it only if that succeeds.
 */
#include "KestGame/Systems/GameSystem.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include <tinyxml.h>

#include <algorithm>
#include <functional>

void SendSystemRefresh(KestSceneNode* object)
{
    static const TypeId kSender('k', 'i', 'i', 'o');
    static const TypeId kRefresh('r', 'e', 'f', 'r');
    if (object)
        object->HandleMessage(&kSender, &kRefresh);
}

void ReleaseDefinitionBindings(std::vector<ResourceContainer*>& objects)
{
    // Every object passed in must have a definition, as its resource is dereferenced below;
    // LiveObjectSet::Release filters for that. The caller's vector is reordered.
    if (objects.empty())
        return;
    // Grouped by definition, then by address for the lookups of the walk.
    std::sort(objects.begin(), objects.end(), [](ResourceContainer* a, ResourceContainer* b) {
        KestResourceBase* ra = a->GetResource();
        KestResourceBase* rb = b->GetResource();
        // std::less orders unrelated pointers consistently, which the built-in comparison does not
        // promise.
        return ra != rb ? std::less<KestResourceBase*>()(ra, rb) : std::less<ResourceContainer*>()(a, b);
    });
    size_t first = 0;
    while (first < objects.size())
    {
        // Finds the run sharing one definition: objects bound to A, B, A sort to A, A, B when A's
        // address is lower, giving the runs [0, 2) and [2, 3).
        KestResourceBase* resource = objects[first]->GetResource();
        size_t last = first;
        while (last < objects.size() && objects[last]->GetResource() == resource)
            ++last;
        {
            KestScopedLock lock(resource->GetHandlesLock());
            KestList& handles = resource->GetHandles();
            KestListLink* node = handles.BeginLive();
            while (node != handles.End())
            {
                ResourceContainer* handle = static_cast<ResourceContainer*>(KestList::ObjectOf(node));
                if (std::binary_search(objects.begin() + first, objects.begin() + last, handle))
                {
                    // The successor is read before the erase unlinks the node; FirstLiveFrom then
                    // resumes the walk from it.
                    KestListLink* after = node->next;
                    handles.Erase(node);
                    node = handles.FirstLiveFrom(after);
                }
                else
                {
                    node = handles.NextLive(node);
                }
            }
        }
        // Outside the live-list lock: the last release takes the definition out of its manager.
        for (size_t i = first; i < last; ++i)
            objects[i]->SetResource(nullptr);
        // The definition may be gone after the releases above, so it is not touched again.
        first = last;
    }
}

void DropWeakHolders(RefCounted* object, const RefHolder* keep, const RefHolder* listed)
{
    // With any other strong count the remaining holders could not be assumed weak, so nothing is
    // detached.
    if (!object || object->GetStrongCount() != 1)
        return;
    RefHolder* holder = object->FirstHolder();
    while (holder)
    {
        // Read first, because detaching takes the holder out of the chain being walked.
        RefHolder* next = holder->next;
        if (holder != keep && holder != listed)
            object->DetachHolder(holder, kRefWeak);
        holder = next;
    }
}

const RefHolder* FindListedHolder(KestResourceBase* resource, RefCounted* object)
{
    if (!resource || !object)
        return nullptr;
    // The lock ends with the call, so the returned pointer is good only while the object stays in
    // the list.
    KestScopedLock lock(resource->GetHandlesLock());
    KestList& handles = resource->GetHandles();
    for (KestListLink* node = handles.BeginLive(); node != handles.End(); node = handles.NextLive(node))
    {
        if (KestList::ObjectOf(node) == object)
            return &static_cast<KestListNode*>(node)->holder;
    }
    return nullptr;
}

namespace
{
/// The list document, or false: a missing file is named once in the log, one that does not
/// parse with its line and the parser's error.
bool LoadListDocument(TiXmlDocument* document, const char* file)
{
    KestFileSystem* files = GetMainFileSystem();
    if (!files || !file)
        return false;
    FileHandle handle = files->Open(file, OpenModeRead, FileLocationBundle, 1);
    if (!handle)
    {
        ReportMissingGameFile(file);
        return false;
    }
    // The handle is closed before the result is looked at, so a parse failure does not leave the
    // file open.
    bool loaded = KestXmlLoadFromHandle(document, handle, nullptr, file);
    files->Close(&handle);
    if (!loaded)
        KestXmlLogParseFailure(file, document);
    return loaded;
}
} // namespace

bool GameSystemList::ReadListFile(const SystemListFormat& format)
{
    TiXmlDocument document;
    if (!LoadListDocument(&document, format.file))
        return false;
    const TiXmlElement* list = document.FirstChildElement(format.listElement);
    if (!list)
    {
        KestLog(3, "Could not find '%s' node in XML!", format.reportedName);
        return false;
    }
    OnListElementFound();
    for (const TiXmlElement* entry = list->FirstChildElement(format.entryElement); entry;
         entry = entry->NextSiblingElement())
    {
        const char* path = entry->Attribute("Path");
        // An entry without a path still goes through the bind, which decides whether to refuse the
        // empty name.
        if (!path)
            path = "";
        // Without a factory every entry is skipped, yet the read still answers true.
        ResourceContainer* made = m_Factory ? m_Factory(m_FactoryContext) : nullptr;
        if (!made)
            continue;
        // Both marks are set before the first reference exists, so releasing the last one can
        // delete the prototype.
        made->m_bManaged = true;
        made->m_bHeapOwned = true;
        // Held from here on: a prototype that does not bind goes with this reference.
        KestStrongRef<ResourceContainer> prototype(made);
        if (BindPrototype(format.tag, path, made) != 1)
            continue;
        // Called before the append, so an override does not find this prototype in the list yet.
        OnPrototypeBound(path, made);
        m_Prototypes.PushBack(made);
    }
    // Also reached when the list has no entries or none could be bound.
    OnListRead();
    return true;
}

int GameSystemList::GetPrototypeCount()
{
    // The loader thread may be appending, so the count is taken by a walk under the list's lock.
    KestScopedLock lock(m_Prototypes.GetLock());
    int count = 0;
    for (RefList<ResourceContainer>::Iterator it = m_Prototypes.Begin(); !it.AtEnd(); it.Next())
        ++count;
    return count;
}
