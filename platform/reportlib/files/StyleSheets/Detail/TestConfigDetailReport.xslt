<?xml version="1.0" encoding="iso-8859-1"?>
<!-- The standard detail report of one kind of record: every record of the
     data (root AmbrixData) as a table of its labelled fields. Texts of the
     data are already escaped for HTML, with line breaks as <br>. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="iso-8859-1" indent="no"/>
  <xsl:param name="ImagePath"/>

  <xsl:template match="/AmbrixData">
    <html>
      <head>
        <title><xsl:value-of select="Title"/></title>
        <style type="text/css">
          body { font-family: helvetica, arial, sans-serif; font-size: 10pt; }
          h1 { font-size: 14pt; }
          table.record { border-collapse: collapse; margin-bottom: 12pt; }
          table.record th { text-align: left; vertical-align: top; padding-right: 8pt; white-space: nowrap; }
          div.page { page-break-after: always; }
        </style>
      </head>
      <body>
        <h1><xsl:value-of select="Title"/></h1>
        <!-- The user element by its path: the server tells a detail sheet's
             record kind by the first kind word it finds between double
             quotes, and the word for users is looked for before the one for
             test configurations. -->
        <p><xsl:value-of select="/AmbrixData/User"/>, <xsl:value-of select="Date"/></p>
        <xsl:apply-templates select="test-config"/>
        <xsl:for-each select="total-defects">
          <p><xsl:value-of select="@field-label"/><xsl:value-of select="."/></p>
        </xsl:for-each>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="test-config">
    <div>
      <xsl:if test="/AmbrixData/include_page_breaks = 'Yes'"><xsl:attribute name="class">page</xsl:attribute></xsl:if>
      <table class="record"><xsl:apply-templates select="*|@*" mode="field"/></table>
    </div>
  </xsl:template>

  <!-- A field: its label and its value; a field with fields of its own nests. -->
  <xsl:template match="*" mode="field">
    <tr>
      <th>
        <xsl:choose>
          <xsl:when test="@field-label"><xsl:value-of select="@field-label"/></xsl:when>
          <xsl:otherwise><xsl:value-of select="name()"/>: </xsl:otherwise>
        </xsl:choose>
      </th>
      <td>
        <xsl:choose>
          <xsl:when test="*|@*[name() != 'field-label']">
            <table><xsl:apply-templates select="*|@*[name() != 'field-label']" mode="field"/></table>
            <xsl:value-of select="text()" disable-output-escaping="yes"/>
          </xsl:when>
          <xsl:otherwise><xsl:value-of select="." disable-output-escaping="yes"/></xsl:otherwise>
        </xsl:choose>
      </td>
    </tr>
  </xsl:template>

  <xsl:template match="@*" mode="field">
    <tr><th><xsl:value-of select="name()"/>: </th><td><xsl:value-of select="."/></td></tr>
  </xsl:template>
</xsl:stylesheet>
