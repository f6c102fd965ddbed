#pragma once
// Start-up registration of the display, transition and utility node types that node files
// of screens and levels name by their type id. Each function answers true when every one of
// its types was registered; a refused type (an id already taken) does not stop the others.

/// First objects unit: 'bnod', 'bspr', 'deca', 'edcn', 'esno', 'ftsn'.
bool RegisterFirstUnitNodeTypes();
/// Second objects unit: 'hbar', 'mion', 'mrsn', 'msfx'.
bool RegisterSecondUnitNodeTypes();
/// Third objects unit: 'rfnt', 'rspr', 'rnod', 'sudn', 'scre', 'sanr', 'sion', then 'sspr',
/// then 'tasn'.
bool RegisterThirdUnitNodeTypes();
/// The three in unit order (for code that registers these node types alone).
bool RegisterLevelNodeTypes();
