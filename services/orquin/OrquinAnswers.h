// What the approval system answers through the host's counter: the sign-off history of a document
// ("GetOQApprove") and the address of the web sign-off opinion page ("CallWebService").
#pragma once

#include "services/db/Database.h"

// The history of the document's jobs (company, sign-off form identifier, key condition as the form sent them)
// as the XML "RetVal" text: one pass per job, its steps as the recipients of one branch. A document without
// jobs answers error number 1 with its description.
AnsiString ApproveHistoryAnswer(DbConnection& System, const AnsiString& Company, const AnsiString& FormID,
                                const AnsiString& KeyCondition);

// The opinion page of the form and sheet a "GetApproveOpinion" request names: the address parts joined, with
// the form and sheet as query parameters, as "<Response><ResponseContent><ContentText><URL>". A request of
// another method, or without form or sheet, answers an empty address.
AnsiString WebServiceAnswer(const AnsiString& Address1, const AnsiString& Address2, const AnsiString& Request);

// Text for XML content and attribute values: & < > " ' escaped.
AnsiString XmlEscaped(const AnsiString& Text);
// The text of the first element Tag in Xml (entities of XmlEscaped undone); empty when there is none.
AnsiString XmlElementText(const AnsiString& Xml, const AnsiString& Tag);
