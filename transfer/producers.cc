/*
 * Goes through the producer map and adds to INTO the producers it lacks. For each entry
 * TransferProducer looks up the INTO code, then the FROM producer, adds a changed copy through
 * IntoProdInfo, and calls AddBillingNumbers and AddChartProvider for the rows that depend on it.
 * The direct queries share cursor::kRows on their database, so each must be closed before the next
 * one opens there.
 */
#include "transfer/producers.h"

#include <string>

#include "context/record_writes.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

// 1-based columns of a FROM PROVIDE2 row ("SELECT *").
constexpr int kColType = 2;
// These positions hold only while PROVIDE2 keeps its column order, because "SELECT *" returns the
// columns as the table defines them.
constexpr int kColFirstName = 4;
constexpr int kColSecondName = 5;
constexpr int kColValue22 = 22;

bool IntoHasProducer(GenDB& into, const std::string& code) {
  if (!into.dbOpenQuery(into.Prefixed("SELECT * FROM %sPRODCD where PROD_CODE = ? ORDER BY PROD_ID"), cursor::kRows, {code})) {
    return false;
  }
  const bool found = into.dbFetch(Fetch::First, cursor::kRows) == 0;
  into.dbCloseQuery(cursor::kRows);
  return found;
}

// The PROD_ID of the FROM producer with `code`; 0 when there is none.
int64_t FromProducerId(GenDB& from, const std::string& code) {
  if (!from.dbOpenQuery(from.Prefixed("SELECT PROD_ID FROM %sPRODCD where PROD_CODE = ? ORDER BY PROD_ID"), cursor::kRows, {code})) {
    return 0;
  }
  // The id has to be read before the cursor closes; 0 tells TransferProducer to skip the entry.
  const int64_t id = from.dbFetch(Fetch::First, cursor::kRows) == 0 ? from.dbGetLong(1, cursor::kRows) : 0;
  from.dbCloseQuery(cursor::kRows);
  return id;
}

// One billing number per INTO insurance carrier for the new dentist `producer`.
void AddBillingNumbers(MergeContext& ctx, const Record& producer) {
  RecordList& billingNumbers = ctx.IntoChain.List(Kind::BillingNumber);
  RecordList& carriers = ctx.IntoChain.List(Kind::Carrier);
  // Both lists belong to the shared IntoChain, so anything left from earlier work is dropped
  // before the carriers are read.
  billingNumbers.DeleteList();
  carriers.DeleteList();
  for (bool more = carriers.DBGetFirst(); more; more = carriers.DBGetNext()) {
    const Record* carrier = carriers.GetItem(Item::Current);
    if (!carrier) break;
    // Starts a blank record for each carrier, so nothing carries over from the one before. Three
    // carriers give three records that differ in the carrier field.
    billingNumbers.InitRec();
    (void)billingNumbers.SetRecField(*carrier, kBillCarrier);
    (void)billingNumbers.SetRecField(producer, kBillProducer);
    (void)billingNumbers.SetRecField(producer, kBillNumber);
    (void)AddRecord(ctx, billingNumbers, carrier->Text(col::INS_CODE));  // a failure is logged
  }
}

// The INTO chart provider of the new producer code `intoCode`.
void AddChartProvider(MergeContext& ctx, const std::string& fromCode, const std::string& intoCode,
                      const Record& producer) {
  Record provider(Kind::ChartProvider);
  GenDB& from = *ctx.FromDb;
  // The && order matters: a row is fetched only from a query that opened.
  const bool haveFromProvider =
      from.dbOpenQuery(from.Prefixed("SELECT * FROM %sPROVIDE2 where PROVIDE2_CODE = ? and PROVIDE2_TYPE != 3 "
                                     "ORDER BY provide2_autodec"),
                       cursor::kRows, {fromCode}) &&
      from.dbFetch(Fetch::First, cursor::kRows) == 0;
  if (haveFromProvider) {
    provider.Set(col::PROVIDE2_TYPE, from.dbGetLong(kColType, cursor::kRows));
    provider.Set(col::PROVIDE2_FName, from.dbGetString(kColFirstName, 32, cursor::kRows));
    provider.Set(col::PROVIDE2_LName, from.dbGetString(kColSecondName, 32, cursor::kRows));
    provider.Set(col::PROVIDE2_Colour, from.dbGetLong(kColValue22, cursor::kRows));
  } else {
    // Without a FROM provider the type comes from the first letter of the INTO code: "H1" gives 1,
    // "A1" gives 2, and "D1" or an empty code gives 0.
    const char letter = intoCode.empty() ? '\0' : intoCode[0];
    provider.Set(col::PROVIDE2_TYPE, letter == 'H' ? 1 : letter == 'A' ? 2 : 0);
    provider.Set(col::PROVIDE2_FName, producer.Text(col::PROD_FNAME));
    provider.Set(col::PROVIDE2_LName, producer.Text(col::PROD_LNAME));
  }
  // Closed only here because the first branch still reads its values from the fetched row.
  from.dbCloseQuery(cursor::kRows);
  provider.Set(col::PROVIDE2_CODE, intoCode);
  (void)InsertChartRecord(ctx, ctx.ProviderTable, provider, intoCode);  // a failure is logged
}

void TransferProducer(MergeContext& ctx, const ProdMapEntry& entry) {
  // Besides skipping unmapped codes, this makes sure that entry.to[0] below is a real character.
  if (entry.to.empty()) return;
  // Also covers two FROM codes mapped to one INTO code: once the first has added the producer, the
  // second finds it and stops here.
  if (IntoHasProducer(*ctx.IntoDb, entry.to)) return;
  const int64_t fromId = FromProducerId(*ctx.FromDb, entry.from);
  if (fromId == 0) return;
  const Record* found = ctx.FromProdInfo.DBFindRecById(fromId);
  if (!found || !ctx.FromProdInfo.GetItem(Item::Current)) return;

  Record producer = *found;
  // The copy keeps the FROM producer's other details, but the flags, totals and last-used value
  // describe activity in FROM and start again at zero.
  producer.Set(col::PROD_CODE, entry.to);
  producer.Set(col::PROD_FLAGS, 0);
  // Relies on PROD_TOTAL01 to PROD_TOTAL10 being consecutive column numbers.
  for (size_t i = static_cast<size_t>(col::PROD_TOTAL01); i <= static_cast<size_t>(col::PROD_TOTAL10); ++i) {
    producer.SetAt(i, int64_t{0});
  }
  producer.Set(col::PROD_LASTUSED, 0);
  ctx.IntoProdInfo.SetBuffer(producer);
  if (ctx.ReportInfo) {
    ctx.WriteLog("PRODUCER ADD : " + entry.to + " " + producer.Text(col::PROD_LNAME) + " " +
                     producer.Text(col::PROD_FNAME),
                 ctx.PatientPrefix());
  }
  const bool added = AddRecord(ctx, ctx.IntoProdInfo, entry.to);
  // Read back from the list after the add, so the billing numbers are built from the INTO record
  // and not from the local copy.
  const Record* intoProducer = ctx.IntoProdInfo.GetItem(Item::Current);
  if (added && intoProducer && entry.to[0] == 'D') AddBillingNumbers(ctx, *intoProducer);
  ctx.IntoChain.List(Kind::BillingNumber).DeleteList();
  ctx.IntoChain.List(Kind::Carrier).DeleteList();

  if (ctx.Tier3) AddChartProvider(ctx, entry.from, entry.to, producer);
}

}  // namespace

void TransferProducers(MergeContext& ctx) {
  for (const ProdMapEntry& entry : ctx.ProdMap) {
    // An empty FROM code marks the end of the map; entries after it are not looked at.
    if (entry.from.empty()) break;
    TransferProducer(ctx, entry);
    // On a broken connection the remaining entries could not succeed either; leaving by break
    // still empties both lists below.
    if (ctx.IntoDb->Broken() || ctx.FromDb->Broken()) break;
  }
  ctx.IntoProdInfo.DeleteList();
  ctx.FromProdInfo.DeleteList();
}

}  // namespace tessel
