#!/usr/bin/env bash
# Creates a small demo playout database (SQLite) at the given path, replacing
# an older one: schema version "20", a dozen items with their attributes and
# some sixty plays over the last four months, dated from today.
#   make-demo-db.sh PATH
set -euo pipefail

db=${1:?usage: $0 PATH}
mkdir -p "$(dirname "$db")"
tmp=$(mktemp "$db.XXXXXX")
trap 'rm -f "$tmp"' EXIT
rm -f "$tmp"

sqlite3 -bail "$tmp" <<'SQL'
CREATE TABLE config(name TEXT, value TEXT);
INSERT INTO config VALUES ('schemaversion', '20'), ('stationname', 'Radio Demo');

CREATE TABLE items(idx INTEGER PRIMARY KEY, artist TEXT, title TEXT, duration REAL);
INSERT INTO items VALUES
  (1,  'Die Zöllner Brüder',     'Grüße aus Köln',            245.0),
  (2,  'Jürgen & die Bässe',     'Straßenbahn nach Übersee',  238.5),
  (3,  'Märchenwald',            'Schön wär''s',              230.0),
  (4,  'Övelgönne Quartett',     'Mädchen im Regen',          218.25),
  (5,  'Süßwasser',              'Frühling in Münster',       262.0),
  (6,  'Frau Müller',            'Weiß wie Schnee',           219.0),
  (7,  'Die Lötkolben',          'Hör mal zu',                226.0),
  (8,  'Anja Bäumer',            'Ärger im Paradies',         201.0),
  (9,  'Trio Großstadt',         'Flüstern',                  250.5),
  (10, 'Kapelle Fünfhaus',       'Über den Dächern',          190.0),
  (11, 'The Northern Lights',    'Midnight Drive',            212.0),
  (12, 'Élise & Søren',          'Café Noir',                 236.0);

CREATE TABLE item_attributes(item INTEGER, name TEXT, value TEXT);
-- Every item has a composer; most have label code, label and ISRC.
INSERT INTO item_attributes
  SELECT idx, 'Komponist', CASE idx % 4 WHEN 0 THEN 'Günther Weiß' WHEN 1 THEN 'Renée Köhler'
                                        WHEN 2 THEN 'Hans-Jörg Brückner' ELSE 'Maria Sánchez' END FROM items;
INSERT INTO item_attributes
  SELECT idx, 'Labelcode', printf('LC %05d', 1000 + idx * 37) FROM items WHERE idx NOT IN (7, 10);
INSERT INTO item_attributes
  SELECT idx, 'Label', CASE idx % 3 WHEN 0 THEN 'Klangwerk Süd' WHEN 1 THEN 'Tonträger Nord' ELSE 'Hafenklang' END
  FROM items WHERE idx NOT IN (7, 10);
INSERT INTO item_attributes
  SELECT idx, 'ISRC', printf('DEX%02d%02d%05d', 24, idx % 5, 100 + idx) FROM items WHERE idx <> 4;

CREATE TABLE playlistlog(starttime TIMESTAMP, item INTEGER, duration REAL, station INTEGER);
-- One play every other day, back from today; every twentieth on another
-- station, and one play of an item that is no longer in the item table.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO playlistlog
  SELECT datetime('now', 'localtime', 'start of day', printf('-%d days', i * 2),
                  printf('+%d hours', 6 + i % 14), printf('+%d minutes', (i * 7) % 60)),
         1 + (i * 5) % 12,
         (SELECT duration FROM items WHERE idx = 1 + (i * 5) % 12) - (i % 3) * 12.5,
         CASE WHEN i % 20 = 0 THEN 2 ELSE 1 END
  FROM n;
INSERT INTO playlistlog VALUES (datetime('now', 'localtime', 'start of day', '-3 days', '+9 hours'), 99, 180.0, 1);
SQL

mv "$tmp" "$db"
trap - EXIT
