-- A new library file: the six tables every library brings, and the roots of
-- its folder tree. Keys are AUTOINCREMENT so that an id, once used, is never
-- given to another row (documents, states and exchange files keep ids).
-- Text columns are TEXT, so "007" stays the text it was given. Dates are the
-- 20-character UTC texts or NULL; flags are 'T' or NULL.
BEGIN TRANSACTION;

CREATE TABLE Arbre (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  item INTEGER NOT NULL DEFAULT 0,
  type INTEGER NOT NULL,
  ouvert TEXT,
  nom TEXT NOT NULL,
  nom_minuscule TEXT NOT NULL,
  UNIQUE (parent, nom_minuscule));

CREATE INDEX Arbre_ParentType ON Arbre (parent, type);
CREATE INDEX Arbre_TypeItem ON Arbre (type, item);
CREATE INDEX Arbre_TypeNom ON Arbre (type, nom_minuscule);

CREATE TABLE Patch (
  id_patch INTEGER PRIMARY KEY AUTOINCREMENT,
  auteur TEXT,
  copyright TEXT,
  commentaire TEXT,
  source TEXT,
  date_creation TEXT,
  date_modification TEXT,
  subpatch TEXT,
  nombre_entrees INTEGER,
  nombre_sorties INTEGER,
  id_preset_defaut INTEGER,
  id_midi_link_defaut INTEGER);

CREATE TABLE PatchLink (
  id_patchlink INTEGER PRIMARY KEY AUTOINCREMENT,
  id_patch INTEGER NOT NULL,
  id_subpatch INTEGER NOT NULL);

CREATE INDEX PatchLink_IdPatch ON PatchLink (id_patch);
CREATE INDEX PatchLink_IdSubPatch ON PatchLink (id_subpatch);

CREATE TABLE Preset (
  id_preset INTEGER PRIMARY KEY AUTOINCREMENT,
  auteur TEXT,
  copyright TEXT,
  commentaire TEXT,
  source TEXT,
  date_creation TEXT,
  date_modification TEXT,
  id_patch INTEGER);

CREATE TABLE MidiLink (
  id_midilink INTEGER PRIMARY KEY AUTOINCREMENT,
  auteur TEXT,
  copyright TEXT,
  commentaire TEXT,
  source TEXT,
  date_creation TEXT,
  date_modification TEXT,
  id_patch INTEGER);

CREATE TABLE Module (
  id_module INTEGER PRIMARY KEY AUTOINCREMENT,
  nom_interne TEXT,
  categorie TEXT);

CREATE INDEX Module_NomInterne ON Module (nom_interne);

INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule)
  VALUES (1, 0, 0, 1, 'T', 'Library', 'library');
INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule)
  VALUES (2, 1, 0, 2, 'T', 'Instruments', 'instruments');
INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule)
  VALUES (3, 1, 0, 3, NULL, 'Modules', 'modules');
INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule)
  VALUES (4, 1, 0, 4, NULL, 'Sub-patches', 'sub-patches');
INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule)
  VALUES (5, 1, 0, 6, NULL, 'Imports', 'imports');

COMMIT;
