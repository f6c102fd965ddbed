// Live-data sheets: the first byte chooses a character or a weapon sheet, the rest is the
// sheet. Its rows are read with their cell checks and patched into a fixed weapon or
// character definition, which is printed again.
#include "KestFuzz.h"

#include "KestGame/GameStates/LiveDataSheets.h"

#include <tinyxml.h>

namespace
{
const char* const kWeaponDefinition =
    "<Definition><WeaponInfo Identifier=\"W\" Cost=\"1\"><Projectile DamageAmt=\"1\" BlastRadius=\"1\"/>"
    "<FireParams CartridgeSize=\"1\" FireDelay=\"1\" CartridgeChangeTime=\"1\"/>"
    "<DamageAmt><Upgrade/><Upgrade/></DamageAmt><FireDelay><Upgrade/></FireDelay>"
    "<BlastRadius><Upgrade/><Upgrade/></BlastRadius><CartridgeSize><Upgrade/></CartridgeSize>"
    "</WeaponInfo></Definition>";
const char* const kCharacterList =
    "<CharacterDefinitions><Definition Name=\"X\"/><Definition Name=\"W\"/></CharacterDefinitions>";
const char* const kCharacterDefinition = "<Definition><Params DefaultScore=\"1\"/></Definition>";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    if (size < 1)
        return 0;
    const std::string sheet(reinterpret_cast<const char*>(data + 1), size - 1);
    CsvTextStream stream(sheet);
    TiXmlDocument document;
    TiXmlPrinter printer;
    if (data[0] & 1)
    {
        WeaponRowMap rows;
        ReadWeaponSheet(&stream, &rows);
        for (auto& item : rows)
        {
            // Every stored item has a counting row; the patcher reads rows by level.
            if (item.second.empty())
                __builtin_trap();
            document.Clear();
            document.Parse(kWeaponDefinition);
            document.FirstChildElement("Definition")->FirstChildElement("WeaponInfo")->SetAttribute(
                "Identifier", item.first.c_str());
            PatchWeaponDefinition(&document, rows);
            document.Accept(&printer);
        }
    }
    else
    {
        CharacterRowMap rows;
        ReadCharacterSheet(&stream, &rows);
        document.Parse(kCharacterList);
        PatchCharacterList(&document, rows);
        document.Accept(&printer);
        for (const auto& item : rows)
        {
            TiXmlDocument definition;
            definition.Parse(kCharacterDefinition);
            PatchCharacterDefinition(&definition, item.second);
            definition.Accept(&printer);
            LiveDataOutputPath(item.first.c_str());
        }
    }
    return 0;
}
