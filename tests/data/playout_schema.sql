-- Tables of a playout database as the export reads them. Plain SQL that
-- SQLite and PostgreSQL both take. No semicolon appears except at the end of
-- a statement, so a test may split the script there.
CREATE TABLE config (
  name VARCHAR(64) NOT NULL,
  value VARCHAR(255)
);

CREATE TABLE items (
  idx INTEGER NOT NULL PRIMARY KEY,
  artist VARCHAR(255),
  title VARCHAR(255),
  duration DOUBLE PRECISION
);

CREATE TABLE item_attributes (
  item INTEGER NOT NULL,
  name VARCHAR(64) NOT NULL,
  value VARCHAR(255)
);

CREATE TABLE playlistlog (
  id INTEGER NOT NULL PRIMARY KEY,
  station INTEGER NOT NULL,
  starttime TIMESTAMP NOT NULL,
  item INTEGER NOT NULL,
  duration DOUBLE PRECISION
);
