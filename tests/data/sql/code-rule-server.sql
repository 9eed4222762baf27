-- The same movements on a server, where the three spellings are one
-- customer (its collation ignores the case of every letter).
INSERT INTO Customers (Indice, RagioneSociale, Codice, ClienteAttivo, RiepilogoGettoni) VALUES
  (1, 'Grande', 'Èx1', TRUE, NULL);
INSERT INTO History (Indice, RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, TokenMinus,
  Tipo, Autore, NumeroRapportino) VALUES
  (1, 'Èx1', 'ricarica', '2024-03-01', NULL, NULL, 10, 0, 'A', NULL, NULL),
  (2, 'èx1', 'ricarica', '2024-03-02', NULL, NULL, 3, 0, 'A', NULL, NULL),
  (3, 'ÈX1', 'telefonata', '2024-03-03', '09:00:00', '09:06:00', 0, 1, 'T', NULL, NULL);
