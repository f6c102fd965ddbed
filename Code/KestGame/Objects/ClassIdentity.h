#pragma once
// How the framework's classes answer for their identity (there is no compiler type
// information): by FourCC, by interned class name, by game-object type name and, for
// behaviours, by key.
//
// - FourCC: scene-node and game-object classes, KEST_DECLARE_NODE_TYPE (engine).
// - Interned class name: achievement-system classes and behaviours, KEST_DECLARE_NAMED_NODE_TYPE
//   below; the static keeps the name in the interned-string table until the program ends.
// - Game-object type name: every GameObject class's GetStaticTypeName / GetTypeNameId, a
//   TypeName of its class name.
// - Behaviour key: GetKeyId / GetKey of KEST_DECLARE_BEHAVIOUR (Behaviour.h).
//
// Every id is a function-local static built on its first call; copies built elsewhere from
// the same text compare equal (same code, extra word 0).

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

/// Declares a node class's static type id {hash of the class name, 0} and its GetType.
#define KEST_DECLARE_NAMED_NODE_TYPE(ClassName)                                                                        \
    static const TypeId* StaticType()                                                                                  \
    {                                                                                                                  \
        static const TypeName s_Type(#ClassName);                                                                      \
        return &s_Type.id;                                                                                             \
    }                                                                                                                  \
    const TypeId* GetType() const override { return StaticType(); }
