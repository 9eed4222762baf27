-- Rows whose order tells the engines apart: codes that sort differently
-- with and without case (digits, "_", letters, an accented capital), empty
-- values (no start time, no type, no active flag, no total) in sort fields,
-- and two movements of one customer on one day, one without a start time.
-- Written in SQL both engines take, with the rows' own Indice.
INSERT INTO Customers (Indice, RagioneSociale, Codice, ClienteAttivo, RiepilogoGettoni) VALUES
  (1, 'Rossi', 'b2', TRUE, NULL),
  (2, 'Bianchi', 'B1', TRUE, 5),
  (3, 'Verdi', '_x', FALSE, NULL),
  (4, 'Neri', '1a', NULL, 5),
  (5, 'Gialli', 'AA1', TRUE, -3),
  (6, 'Blu', 'Èa', TRUE, 0);
INSERT INTO History (Indice, RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, TokenMinus,
  Tipo, Autore, NumeroRapportino) VALUES
  (1, 'AA1', 'ricarica', '2024-03-01', NULL, NULL, 10, 0, 'A', NULL, NULL),
  (2, 'aa1', 'telefonata', '2024-03-01', '09:00:00', '09:05:00', 0, 1, 'T', 'Anna', NULL),
  (3, 'b2', 'telefonata', '2024-03-01', '10:00:00', '10:12:00', 0, 2, 'T', NULL, NULL),
  (4, 'B1', 'rapportino', '2024-02-01', NULL, NULL, 0, 3, 'R', NULL, 7),
  (5, '_x', 'acquisto', '2024-01-15', NULL, NULL, 20, 0, NULL, NULL, NULL),
  (6, '1a', 'telefonata', '2024-03-01', '08:00:00', NULL, 0, 1, 'T', NULL, NULL),
  (7, 'AA1', 'telefonata', '2024-03-01', '08:30:00', '08:31:00', 0, 1, 'T', NULL, NULL),
  (8, 'Èa', 'acquisto', '2024-03-02', NULL, NULL, 5, 0, 'A', NULL, NULL),
  (9, 'b2', 'acquisto', '2024-01-01', NULL, NULL, 30, 0, 'A', NULL, NULL),
  (10, '_x', 'telefonata', '2024-01-15', '07:00:00', '07:01:00', 0, 1, NULL, NULL, NULL);
